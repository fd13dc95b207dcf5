#pragma once

#include "main_window_layout.h"
#include "party/party_plausibility.h"

#include <QString>
#include <cstddef>
#include <string_view>

namespace partyforge::window {

// The text of a table entry: object names, captions and entries are plain ASCII in the tables.
QString Latin1Text(std::string_view s);

// The caption of the entry index of kLabels in the user's language ("Level:").
QString LabelText(std::size_t index);

// The entry index (0..5) of `cboClass` in the user's language ("2-Thief").
QString ClassEntryText(std::size_t index);

// The text that page::ShownText gives for field f, in the words the window shows it: a class
// entry in the user's language, any other text as it is.
QString ShownWords(page::PageField f, const QString& shown);

// What a screen reader calls a field: its label's caption without the colon, with the side
// where the label names a pair ("HP left").
QString AccessibleNameOf(const layout::FieldPlace& place);

// The same name for the page field that shows the record field f ("Level", "Attack right").
QString FieldNameOf(party::RecordField f);

// The same for any field of the member page, the money's included ("Name", "Exp", "Luc").
QString FieldNameOf(page::PageField f);

// What looks wrong in a party that check doubts, member by member, for the user:
// "member 1: Class 200 (0 to 5), Level 180 (0 to 98); member 2: …"; at most `most` values,
// then how many more there are (most 0: all); or that its names and records are all zero.
QString DescribeOutliers(const party::PartyCheck& check, int most = 0);

} // namespace partyforge::window
