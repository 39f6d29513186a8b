// The window's journal on real widgets and real files: typing makes it, a
// close that puts the text somewhere removes it, a close stopped by the
// error box keeps it, and the next show step brings a dead window's text
// back, which the close then writes by the close rules.

#include <sys/mount.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <memory>

#include "app/Unit1.h"
#include "tests/gui/GuiTest.h"
#include "tests/gui/WindowParts.h"
#include "tests/unit/TempDir.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/WindowLifecycle.h"

namespace dide {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using test::WriteBytes;
using Bytes = test::Bytes;

// One window of the program in `dir`, from its show step on. Destroyed
// without a close, it is a window that died: its journal stays.
struct Window {
  explicit Window(const fs::path& dir)
      : form1(window, ToPath(dir / "dide")), lifecycle(window, form1) {
    lifecycle.Show();
  }
  void Type(const char* keys) {
    QTest::keyClicks(&test::Memo1Of(window), QString::fromLatin1(keys));
  }
  QString Text() {
    const std::u16string text = test::TextOf(test::Memo1Of(window));
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
  }

  ui::MainWindow window;
  TForm1 form1;
  ui::WindowLifecycle lifecycle;
};

Bytes Utf8WithMark(const std::string& text) {
  const std::string bytes = "\xEF\xBB\xBF" + text;
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

class JournalTest : public QObject {
  Q_OBJECT

 private slots:
  void typingMakesTheJournalAndACloseRemovesIt() {
    TempDir dir;
    WriteBytes(dir / "VUV_TEMP.TXT", Utf8WithMark("A"));
    Window window(dir.Path());
    QVERIFY(!fs::exists(dir / "VUV_TEMP.TXT.unsaved"));
    window.Type("bc");
    QVERIFY(fs::exists(dir / "VUV_TEMP.TXT.unsaved"));
    QVERIFY(window.window.close());
    QCOMPARE(test::ListFolder(dir.Path()), (std::vector<std::string>{"VUV_TEMP.TXT", "dide.dat"}));
    QCOMPARE(ReadBytes(dir / "VUV_TEMP.TXT"), Utf8WithMark("bcA"));
  }

  void theTextOfAWindowThatDiedComesBack_data() {
    QTest::addColumn<bool>("file_changed_since");
    QTest::newRow("the file as the dead window showed it") << false;
    QTest::newRow("the file changed since") << true;
  }
  void theTextOfAWindowThatDiedComesBack() {
    QFETCH(bool, file_changed_since);
    TempDir dir;
    WriteBytes(dir / "VUV_TEMP.TXT", Utf8WithMark("shown"));
    {
      Window dead(dir.Path());
      dead.Type("typed ");
    }
    if (file_changed_since)
      WriteBytes(dir / "VUV_TEMP.TXT", Bytes{'n', 'e', 'w'});
    Window next(dir.Path());
    QCOMPARE(next.Text(), QStringLiteral("typed shown"));
    QCOMPARE(test::StatusTextOf(next.window), QStringLiteral("[UTF-8]"));
    // Closed untouched, the text counts as edited: it is written, in the
    // encoding the dead window had read.
    QVERIFY(next.window.close());
    QCOMPARE(ReadBytes(dir / "VUV_TEMP.TXT"), Utf8WithMark("typed shown"));
    if (file_changed_since) {
      QCOMPARE(ReadBytes(dir / "VUV_TEMP.TXT.bak"), (Bytes{'n', 'e', 'w'}));
      QCOMPARE(test::ListFolder(dir.Path()),
               (std::vector<std::string>{"VUV_TEMP.TXT", "VUV_TEMP.TXT.bak", "dide.dat"}));
    } else {
      QCOMPARE(test::ListFolder(dir.Path()),
               (std::vector<std::string>{"VUV_TEMP.TXT", "dide.dat"}));
    }
  }

  void aCloseStoppedByTheErrorBoxKeepsTheJournal() {
    TempDir top;
    const fs::path dir = top / "disk";
    fs::create_directories(dir);
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
      QSKIP("mounting needs root");
    struct Unmount {
      fs::path at;
      ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{dir};
    WriteBytes(dir / "VUV_TEMP.TXT", Utf8WithMark("old"));
    Window window(dir);
    window.Type("new ");
    QVERIFY(fs::exists(dir / "VUV_TEMP.TXT.unsaved"));
    // The disk fills up: the close can write the text nowhere.
    {
      std::FILE* filler = std::fopen((dir / "filler").c_str(), "wb");
      const char block[512] = {};
      while (std::fwrite(block, 1, sizeof block, filler) == sizeof block) {
      }
      while (std::fwrite(block, 1, 1, filler) == 1) {
      }
      std::fclose(filler);
    }
    test::ErrorBoxAnswerer boxes(window.window);
    QVERIFY(!window.window.close());
    QCOMPARE(boxes.boxes, 1);
    QVERIFY(fs::exists(dir / "VUV_TEMP.TXT.unsaved"));
    // The user lets the text go at the second close: the journal goes too.
    QVERIFY(window.window.close());
    QVERIFY(!fs::exists(dir / "VUV_TEMP.TXT.unsaved"));
  }
};

}  // namespace dide

DIDE_GUI_TEST_MAIN(dide::JournalTest)
#include "JournalTest.moc"
