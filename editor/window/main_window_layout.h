#pragma once

#include "page/page_fields.h"

#include <QtGlobal>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Where everything on the main window lies, as the form was designed: all measures in twips
// (see twips.h), in page coordinates unless said otherwise.
namespace partyforge::window::layout {

using page::PageField;

// Where a field stands beside the label that names it: a label of a pair names two fields.
enum class LabelSide : std::uint8_t { Alone, Left, Right };

struct FieldPlace {
    PageField field;
    int left, top, width, height;
    // The entry of kLabels that names the field, for its accessible name ("HP left").
    std::size_t label;
    LabelSide side;
};

// clang-format off
inline constexpr std::array<FieldPlace, page::kPageFieldCount> kFieldPlaces = {{
    {PageField::txtLevel,    480,  0,    495,  255, 0,  LabelSide::Alone},
    {PageField::cboClass,    1920, 0,    1335, 330, 1,  LabelSide::Alone},
    {PageField::txtName,     3960, 0,    1095, 255, 13, LabelSide::Alone},
    {PageField::txtHPL,      480,  720,  615,  255, 16, LabelSide::Left},
    {PageField::txtHPR,      1200, 720,  615,  255, 16, LabelSide::Right},
    {PageField::txtMPL,      3720, 720,  615,  255, 17, LabelSide::Left},
    {PageField::txtMPR,      4440, 720,  615,  255, 17, LabelSide::Right},
    {PageField::txtStr,      480,  1440, 495,  255, 3,  LabelSide::Alone},
    {PageField::txtAgl,      1800, 1440, 495,  255, 4,  LabelSide::Alone},
    {PageField::txtVit,      3120, 1440, 495,  255, 5,  LabelSide::Alone},
    {PageField::txtInt,      4560, 1440, 495,  255, 6,  LabelSide::Alone},
    {PageField::txtSpirit,   480,  1920, 495,  255, 7,  LabelSide::Alone},
    {PageField::txtLuck,     1800, 1920, 495,  255, 8,  LabelSide::Alone},
    {PageField::txtExp,      3000, 1920, 2055, 255, 2,  LabelSide::Alone},
    {PageField::txtATKL,     840,  2640, 615,  255, 9,  LabelSide::Left},
    {PageField::txtATKR,     1680, 2640, 615,  255, 9,  LabelSide::Right},
    {PageField::txtDefL,     3720, 2640, 615,  255, 11, LabelSide::Left},
    {PageField::txtDefR,     4440, 2640, 615,  255, 11, LabelSide::Right},
    {PageField::txtEvdRateL, 840,  3120, 615,  255, 10, LabelSide::Left},
    {PageField::txtEvdRateR, 1680, 3120, 615,  255, 10, LabelSide::Right},
    {PageField::txtMagDefL,  3720, 3120, 615,  255, 12, LabelSide::Left},
    {PageField::txtMagDefR,  4440, 3120, 615,  255, 12, LabelSide::Right},
    {PageField::txtLuc,      480,  3840, 1815, 255, 14, LabelSide::Alone},
}};
// clang-format on

struct LabelPlace {
    const char* caption; // in English; LabelText() gives it in the user's language
    int left, top, width;
};

inline constexpr int kLabelHeight = 210;

// The control array Label1, by index; the web address is the same in every language.
// clang-format off
inline constexpr std::array<LabelPlace, 18> kLabels = {{
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Level:"), 0, 0, 435},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Class:"), 1320, 0, 450},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Exp:"), 2640, 1920, 315},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Str:"), 0, 1440, 255},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Agl:"), 1320, 1440, 285},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Vit:"), 2640, 1440, 240},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Int:"), 4080, 1440, 210},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Spirit:"), 0, 1920, 405},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Luck:"), 1320, 1920, 390},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Attack:"), 0, 2640, 510},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Evd Rate:"), 0, 3120, 690},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Defense:"), 2880, 2640, 660},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Mag Def:"), 2880, 3120, 645},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Name:"), 3480, 0, 450},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "Luc:"), 0, 3840, 315},
    {"partyforge.example.org", 3360, 3960, 1695},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "HP:"), 0, 720, 240},
    {QT_TRANSLATE_NOOP("partyforge::window::frmEditor", "MP:"), 3240, 720, 255},
}};
// clang-format on

// Every field is named by a caption that ends in a colon, which its accessible name leaves out.
constexpr bool fieldsNamedByCaptions() {
    for (const FieldPlace& place : kFieldPlaces) {
        if (place.label >= kLabels.size())
            return false;
        const std::string_view caption = kLabels[place.label].caption;
        if (caption.size() < 2 || caption.back() != ':')
            return false;
    }
    return true;
}
static_assert(fieldsNamedByCaptions(), "kFieldPlaces names a label without a caption");

// The control array Line1, by index: horizontal lines across the page.
inline constexpr std::array<int, 4> kLineTops = {480, 2400, 3600, 1200};
inline constexpr int kLineWidth = 5160;

// The Tab key's way through the page; the tab strip follows the last field.
inline constexpr std::array<PageField, page::kPageFieldCount> kTabOrder = {
    PageField::txtMPR,  PageField::txtMPL,   PageField::txtHPR,      PageField::txtHPL,
    PageField::txtLuc,  PageField::txtName,  PageField::txtMagDefR,  PageField::txtMagDefL,
    PageField::txtDefR, PageField::txtDefL,  PageField::txtEvdRateR, PageField::txtEvdRateL,
    PageField::txtATKR, PageField::txtATKL,  PageField::txtLuck,     PageField::txtSpirit,
    PageField::txtInt,  PageField::txtVit,   PageField::txtAgl,      PageField::txtStr,
    PageField::txtExp,  PageField::cboClass, PageField::txtLevel,
};

inline constexpr int kClientWidth = 5670;
inline constexpr int kClientHeight = 5085;

} // namespace partyforge::window::layout
