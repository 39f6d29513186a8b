#pragma once
// What the GUI suites share: their main function, which runs one QTest class
// on Qt's offscreen platform unless another platform is asked for, and small
// conversions between the program's texts and Qt's.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>
#include <string>
#include <string_view>

#include "tests/unit/TempDir.h"

namespace dide::test {

inline QString Q(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string U(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

// Qt's offscreen platform, unless the environment asks for another one. By
// default that platform draws a frame of its own that no window manager
// tells about and keeps it on the screen; here it draws none, like a display
// without a window manager.
void UseOffscreenPlatformWithoutFrame();

// "EF BB BF 41" -> the four bytes.
Bytes Hex(std::string_view hex);
// The bytes as "EF BB BF 41", for readable failures.
QString HexOf(const Bytes& bytes);

// Answers every error box with OK as soon as it is open, and remembers how
// many there were, what the last one showed, and whether `window` was still
// open behind it.
class ErrorBoxAnswerer {
 public:
  explicit ErrorBoxAnswerer(const QWidget& window);

  int boxes = 0;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool main_window_visible = false;

 private:
  QTimer timer_;
};

// Checks that the box's text shows the half in the user's language first:
// Japanese where the test run says so (DIDE_TEST_JAPANESE_FIRST=1, set with
// a Japanese locale), English otherwise. Each key is a phrase of one half.
void ExpectUsersLanguageFirst(const QString& text, const QString& japanese_key,
                              const QString& english_key);

// While it lives, files are opened as the user `uid` would (root reads and
// writes every file); 0 changes nothing.
class AsUser {
 public:
  explicit AsUser(unsigned uid);
  ~AsUser();
  AsUser(const AsUser&) = delete;
  AsUser& operator=(const AsUser&) = delete;

 private:
  bool changed_ = false;
};

}  // namespace dide::test

#define DIDE_GUI_TEST_MAIN(TestClass)               \
  int main(int argc, char** argv) {                 \
    dide::test::UseOffscreenPlatformWithoutFrame(); \
    QApplication application(argc, argv);           \
    TestClass test;                                 \
    return QTest::qExec(&test, argc, argv);         \
  }
