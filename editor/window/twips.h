#pragma once

#include <QRect>

namespace partyforge::window {

// Layout measures are kept in twips, as the form was designed; Qt scales the resulting
// device-independent pixels on high-density screens.
inline constexpr int kTwipsPerPixel = 15;

constexpr int Twips(int twips) { return twips / kTwipsPerPixel; }

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

} // namespace partyforge::window
