#pragma once

#include <QRect>

namespace partyforge::window {

// Layout measures are kept in twips, as the form was designed; Qt scales the resulting
// device-independent pixels on high-density screens.
inline constexpr int kTwipsPerPixel = 15;

// Returns the length in device-independent pixels of a length in twips.
constexpr int TwipsToPixels(int twips) {
    return twips / kTwipsPerPixel;
}

// Returns the rectangle in device-independent pixels of a rectangle given in twips.
constexpr QRect TwipsRectToPixels(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                 TwipsToPixels(height));
}

} // namespace partyforge::window
