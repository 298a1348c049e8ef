#pragma once

class QLineEdit;
class QString;

namespace velmora::detail {

/// Shows `text` in `field` while the field is empty, drawn as the field draws its own
/// placeholder, but not offered to a screen reader: a field's own placeholder is read as its
/// description, and a field whose name is that same text would be heard twice. The empty text
/// shows nothing. Call again to change the text.
void setSilentPlaceholder(QLineEdit& field, const QString& text);

} // namespace velmora::detail
