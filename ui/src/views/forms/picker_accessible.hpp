#pragma once

class QComboBox;

namespace velmora::detail {

/// Makes a screen reader call `picker` by its accessible name (the field's name, marked when
/// required) whatever is chosen, with the choice as its value. A platform picker otherwise takes
/// the choice for its name once one is made, and the field's name is heard no more.
void keepPickerName(QComboBox& picker);

} // namespace velmora::detail
