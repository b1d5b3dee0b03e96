// Files dropped on the window: which local files a drag carries.
#pragma once

#include <QStringList>

class QMimeData;

namespace detint {

// The message of the box that refuses a drop of several files.
inline constexpr const char* kOneFileOnly = "画像ファイルは一つずつドロップしてください";

// The local file names a drag carries, in its order; empty when it carries anything that is not
// a local file, or nothing.
QStringList DroppedFiles(const QMimeData* data);

}  // namespace detint
