// Files dropped on the window: only drags made of local files count.
#include "window/file_drop.h"

#include <QMimeData>
#include <QUrl>

namespace detint {

QStringList DroppedFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    files << url.toLocalFile();
  }
  return files;
}

}  // namespace detint
