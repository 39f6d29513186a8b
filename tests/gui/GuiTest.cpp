/*
 * Prepares and drives GUI tests from outside the widgets. The platform setup passes its settings
 * through a temporary file and an environment variable, so it has to run before the QApplication
 * is built. The box answerer works from a timer, because a modal box blocks the test that opened
 * it. The user switch lasts as long as its object and affects the whole process.
 */
#include "tests/gui/GuiTest.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QTemporaryFile>
#include <cctype>
#include <stdexcept>

namespace dide::test {

void UseOffscreenPlatformWithoutFrame() {
  const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
  if (!asked.isEmpty() && asked != "offscreen")
    return;
  // Read when the application object starts, so it outlives this call.
  static QTemporaryFile config;
  if (!config.open())
    throw std::runtime_error("cannot write the offscreen platform's settings");
  config.write(R"({
    "windowFrameMargins": false,
    "screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 800,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]
  })");
  // Qt buffers writes, and the platform plugin opens the file by name, so the bytes must have left
  // the buffer by then.
  config.flush();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
}

Bytes Hex(std::string_view hex) {
  Bytes bytes;
  // The first digit of a pair waits here, -1 meaning none: "4" then "1" gives 4 * 16 + 1 = 0x41.
  // Spaces may even split a pair.
  int high = -1;
  for (const char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c)))
      continue;
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      throw std::invalid_argument("not hex");
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<unsigned char>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0)
    throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

QString HexOf(const Bytes& bytes) {
  QString text;
  for (const unsigned char b : bytes) {
    if (!text.isEmpty())
      text += u' ';
    text += QString::number(b, 16).rightJustified(2, u'0').toUpper();
  }
  return text;
}

ErrorBoxAnswerer::ErrorBoxAnswerer(const QWidget& window) {
  QObject::connect(&timer_, &QTimer::timeout, [this, &window] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    ++boxes;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    main_window_visible = window.isVisible();
    // Clicked last, since it closes the box whose contents are recorded above.
    box->button(QMessageBox::Ok)->click();
  });
  timer_.start(10);
}

void ExpectUsersLanguageFirst(const QString& text, const QString& japanese_key,
                              const QString& english_key) {
  const qsizetype japanese = text.indexOf(japanese_key);
  const qsizetype english = text.indexOf(english_key);
  // A missing key gives -1, which would pass for coming first in the comparison below.
  QVERIFY2(japanese >= 0 && english >= 0, qPrintable(text));
  const bool japanese_first = qgetenv("DIDE_TEST_JAPANESE_FIRST") == "1";
  QVERIFY2(
      (japanese < english) == japanese_first,
      qPrintable((japanese_first ? "Japanese should come first: " : "English should come first: ") +
                 text));
}

AsUser::AsUser(unsigned uid) {
  if (uid == 0 || geteuid() != 0)
    return;
  // Only the effective id changes, which lets the destructor return to 0.
  if (seteuid(static_cast<uid_t>(uid)) != 0)
    throw std::runtime_error("cannot become another user");
  changed_ = true;
}

AsUser::~AsUser() {
  // A destructor cannot throw, and going on would run later tests with the wrong user's rights.
  if (changed_ && seteuid(0) != 0)
    std::abort();
}

}  // namespace dide::test
