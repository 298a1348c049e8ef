/*
 * Offers a downloaded document through a save dialog that deletes itself on close. The document
 * moves into a shared copy captured by the selection handler, so it lives as long as that handler.
 * The file is written through QSaveFile. The completion runs when the dialog finishes, whether the
 * user saved or cancelled.
 */
#include "views/attachments/attachment_export.hpp"
#include "platform/qt_child.hpp"

#include "platform/qt_conversions.hpp"

#include <QFileDialog>
#include <QSaveFile>

namespace velmora::detail {

namespace {

class FileDialogExporter final : public AttachmentExporter {
public:
    void exportDocument(QWidget* parent, VelmoraAttachmentDocument document,
                        std::function<void()> completed) override {
        auto* dialog = detail::makeQtChild<QFileDialog>(parent);
        // Both connections below use the dialog as their context object, so they are removed when
        // the dialog deletes itself.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(toQString(document.fileName));
        // The handler owns the document from here on, so the document outlives this call until the
        // dialog and its connection are gone.
        auto shared = std::make_shared<VelmoraAttachmentDocument>(std::move(document));
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [shared](const QString& path) {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(reinterpret_cast<const char*>(shared->data.data()),
                           static_cast<qint64>(shared->data.size()));
                // QSaveFile writes to a temporary file and replaces the target only on a
                // successful commit, so a failed write leaves any existing file at the path
                // untouched.
                file.commit(); // a failed save is dropped silently, as a cancelled one
            }
        });
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [completed = std::move(completed)](int) {
                             if (completed)
                                 completed();
                         });
        // open() returns immediately, so exportDocument returns before the user chooses. The
        // outcome arrives only through the two signals above.
        dialog->open();
    }
};

} // namespace

std::shared_ptr<AttachmentExporter> makeFileDialogExporter() {
    return std::make_shared<FileDialogExporter>();
}

} // namespace velmora::detail
