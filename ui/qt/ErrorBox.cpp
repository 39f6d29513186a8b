/*
 * Turns an escaped exception or a notice into one text and shows it in a box that holds the caller
 * until the user closes it.
 */
#include "ui/qt/ErrorBox.h"

#include <QLocale>
#include <QMessageBox>
#include <QString>

#include "ui/Application.h"

namespace dide::ui {
namespace {

QString MessageOf(std::exception_ptr error) {
  try {
    // Rethrowing a null pointer is undefined, so an empty error skips to the fixed text at the
    // end.
    if (error)
      std::rethrow_exception(error);
  } catch (const MessageError& e) {
    // Caught ahead of its base std::exception, whose what() has the Japanese half first for every
    // user.
    return QString::fromStdString(InReadingOrder(e.GetMessage(), UserReadsJapanese()));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("An unknown error occurred.");
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QString::fromUtf16(kApplicationTitle), text, QMessageBox::Ok, parent);
  // Closing the box is no reason to end the program, even while it is the
  // only window on the screen.
  box.setAttribute(Qt::WA_QuitOnClose, false);
  // Runs a nested event loop: a close request or the session's end can arrive before this returns,
  // which FormLifecycle's flags allow for.
  box.exec();
}

}  // namespace

bool UserReadsJapanese() {
  return QLocale::system().language() == QLocale::Japanese;
}

void ShowErrorBox(QWidget* parent, std::exception_ptr error) {
  ShowBox(parent, QMessageBox::Critical, MessageOf(error));
}

void ShowNoticeBox(QWidget* parent, const Message& message) {
  ShowBox(parent, QMessageBox::Warning,
          QString::fromStdString(InReadingOrder(message, UserReadsJapanese())));
}

}  // namespace dide::ui
