#include "ui/qt/ErrorBox.h"

#include <QMessageBox>
#include <QString>

#include "ui/Application.h"

namespace dide::ui {
namespace {

QString MessageOf(std::exception_ptr error) {
  try {
    if (error)
      std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("An unknown error occurred.");
}

}  // namespace

void ShowErrorBox(QWidget* parent, std::exception_ptr error) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf16(kApplicationTitle), MessageOf(error),
                  QMessageBox::Ok, parent);
  // Closing the box is no reason to end the program, even while it is the
  // only window on the screen.
  box.setAttribute(Qt::WA_QuitOnClose, false);
  box.exec();
}

}  // namespace dide::ui
