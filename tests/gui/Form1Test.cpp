// The main window's logic (TForm1) on the real window and real files: the
// show step's results, the placement file and the working file as tables of
// cases, files that cannot be read or written, and the four rules that keep
// the user's text: the end of the session saves, content the editor does not
// hold in full is never written over, characters the ANSI code page cannot
// hold are saved as UTF-8, and saves replace files in one step; and that a
// typed text is never lost at close: another program's bytes are kept, a text
// the working file cannot take goes to a backup file, and a text that can go
// nowhere keeps the window open behind the error box.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QEventLoop>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "app/Unit1.h"
#include "tests/gui/GuiTest.h"
#include "tests/gui/WindowParts.h"
#include "text/TextEncoding.h"
#include "ui/Application.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/WindowLifecycle.h"

namespace dide {
namespace {

using namespace ::dide::test;  // the window's parts (WindowParts.h)

namespace fs = std::filesystem;
using test::Bytes;
using test::HexOf;
using test::Q;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using test::U;
using test::WriteBytes;

Bytes B(const QByteArray& bytes) {
  return Bytes(bytes.begin(), bytes.end());
}
Bytes FromHex(const char* hex) {
  return B(QByteArray::fromHex(hex));
}

// The program's folder: the executable's path and the two files beside it.
struct Folder {
  TempDir dir;
  fs::path executable = dir / "dide";
  fs::path placement = dir / "dide.dat";
  fs::path text = dir / "VUV_TEMP.TXT";
  fs::path Backup(const std::string& suffix = "") const {
    return dir / ("VUV_TEMP.TXT.bak" + suffix);
  }
};

// One run of the program's window, from creation to close.
struct Run {
  explicit Run(const Folder& folder)
      : form1(window, ToPath(folder.executable)), lifecycle(window, form1) {}

  void Show() { lifecycle.Show(); }
  bool Close() { return window.close(); }
  // ASCII as key strokes, anything else as an input method's committed text,
  // the way Japanese and emoji reach an editor.
  void Type(const QString& text) {
    bool ascii = true;
    for (const QChar c : text)
      ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(&Memo1Of(window), text);
      return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(&Memo1Of(window), &commit);
  }
  QString EditorText() { return Q(TextOf(Memo1Of(window))); }
  QString Label() { return StatusTextOf(window); }
  QString Bounds() {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(window.Left())
        .arg(window.Top())
        .arg(window.Width())
        .arg(window.Height());
  }

  ui::MainWindow window;
  TForm1 form1;
  ui::WindowLifecycle lifecycle;
};

// Another program's open file with an flock on it, as long as it lives.
class HeldByAnotherProgram {
 public:
  HeldByAnotherProgram(const fs::path& path, int how) : fd_(open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0 || flock(fd_, how | LOCK_NB) != 0)
      throw std::runtime_error("cannot lock");
  }
  ~HeldByAnotherProgram() { close(fd_); }

 private:
  int fd_;
};

// A mount for one test (a read-only bind of a folder onto itself, or a small
// tmpfs), which needs root; undone at the end.
class Mount {
 public:
  static std::unique_ptr<Mount> ReadOnly(const fs::path& folder) {
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return nullptr;
    auto bound = std::unique_ptr<Mount>(new Mount(folder));
    if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return nullptr;
    return bound;
  }
  // A tmpfs of a few pages at `folder`.
  static std::unique_ptr<Mount> SmallDisk(const fs::path& folder) {
    fs::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
      return nullptr;
    return std::unique_ptr<Mount>(new Mount(folder));
  }
  // Fills the disk of `folder` to the last byte with a file named "filler".
  static void Fill(const fs::path& folder) {
    const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char block[4096] = {};
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    while (fd >= 0 && write(fd, block, 1) > 0) {
    }
    if (fd >= 0)
      close(fd);
  }
  ~Mount() { umount2(folder_.c_str(), MNT_DETACH); }

 private:
  explicit Mount(fs::path folder) : folder_(std::move(folder)) {}
  fs::path folder_;
};

// The bytes that a save in the ANSI code page gives for an ASCII text.
Bytes InAnsi(const char* ascii) {
  Bytes bytes;
  for (const std::byte b : TextEncoding::ANSI().Mark())
    bytes.push_back(static_cast<unsigned char>(b));
  for (const char* c = ascii; *c; ++c)
    bytes.push_back(static_cast<unsigned char>(*c));
  return bytes;
}

// What is at a path, as the table of cases below names it: "(none)", "(link)"
// for a symbolic link (whose target, a file or not, is left to the case), or
// the file's bytes in hex.
QString Describe(const fs::path& path) {
  const fs::file_status status = fs::symlink_status(path);
  if (!fs::exists(status))
    return QStringLiteral("(none)");
  if (fs::is_symlink(status))
    return QStringLiteral("(link)");
  return HexOf(ReadBytes(path));
}

#define COMPARE_BYTES(actual, expected) QCOMPARE(HexOf(actual), HexOf(expected))

const Bytes kDefaultPlacement = FromHex("EFBBBF 35300D0A 35300D0A 3332300D0A 3234300D0A");

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void showStepWithoutFilesGivesDefaultsAndAnEmptyEditor() {
    Folder folder;
    Run run(folder);
    run.Show();
    QCOMPARE(run.Bounds(), QStringLiteral("50 50 320 240"));
    QCOMPARE(run.window.geometry(), QRect(50, 50, 320, 240));
    QCOMPARE(run.EditorText(), QString());  // the design text "Memo1" is gone
    QCOMPARE(run.Label(), QString());
    QVERIFY(!MemoTOf(run.window).isVisible());
    QVERIFY(!fs::exists(folder.placement));
    QVERIFY(!fs::exists(folder.text));
  }

  void placementFileIsAppliedLineByLine_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("bounds");
    QTest::newRow("no file") << false << QByteArray() << "50 50 320 240";
    QTest::newRow("as written") << true
                                << QByteArray::fromHex(
                                       "EFBBBF3130300D0A2D350D0A3430300D0A3330300D0A")
                                << "100 -5 400 300";
    QTest::newRow("two lines") << true << QByteArray("10\r\n20\r\n") << "10 20 320 240";
    QTest::newRow("six lines") << true << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n") << "1 2 3 4";
    QTest::newRow("empty second line")
        << true << QByteArray("10\r\n\r\n30\r\n40\r\n") << "10 0 30 40";
    QTest::newRow("malformed lines")
        << true << QByteArray("abc\r\n12px\r\n1.5\r\n100 \r\n") << "0 0 0 0";
    QTest::newRow("blanks, hex, negative, zero")
        << true << QByteArray("   100\r\n$64\r\n-8\r\n0\r\n") << "100 100 -8 0";
    QTest::newRow("LF only") << true << QByteArray("1\n2\n3\n4") << "1 2 3 4";
    QTest::newRow("CR only") << true << QByteArray("1\r2\r3\r4\r") << "1 2 3 4";
    QTest::newRow("UTF-16 LE") << true << QByteArray::fromHex("FFFE 3100 0D000A00 3200")
                               << "1 2 320 240";
    QTest::newRow("UTF-16 BE") << true << QByteArray::fromHex("FEFF 0037 000D000A 0038")
                               << "7 8 320 240";
    QTest::newRow("ANSI, no mark")
        << true << QByteArray("-8\r\n0\r\n1936\r\n1056\r\n") << "-8 0 1936 1056";
    QTest::newRow("zero bytes") << true << QByteArray("") << "50 50 320 240";
    QTest::newRow("only the mark") << true << QByteArray::fromHex("EFBBBF") << "50 50 320 240";
    QTest::newRow("ill-formed UTF-8")
        << true << QByteArray::fromHex("EFBBBF 31 80 0D0A 32") << "50 50 320 240";
    QTest::newRow("empty lines after the fourth")
        << true << QByteArray("5\r\n6\r\n7\r\n8\r\n\r\n\r\n") << "5 6 7 8";
    QTest::newRow("beyond 32 bits")
        << true << QByteArray("2147483647\r\n-2147483648\r\n2147483648\r\n")
        << "2147483647 -2147483648 0 240";
    // Only the lines that end within the first 4 KiB are read: a line across
    // that edge is not taken in part, whatever it holds after it.
    QTest::newRow("third line across 4 KiB")
        << true << QByteArray("10\r\n20\r\n") + QByteArray(5000, '3') + "\r\n40\r\n"
        << "10 20 320 240";
    QTest::newRow("third line ends at 4 KiB")
        << true << QByteArray("10\r\n20\r\n") + QByteArray(4096 - 8 - 2, ' ') + "\r\n300\r\n400\r\n"
        << "10 20 0 240";
    QTest::newRow("UTF-8 across 4 KiB after the four lines")
        << true
        << QByteArray::fromHex("EFBBBF") + "1\r\n2\r\n3\r\n4\r\n" +
               QString(3000, QChar(0x65E5)).toUtf8()
        << "1 2 3 4";
    QTest::newRow("UTF-16 across 4 KiB")
        << true << QByteArray::fromHex("FFFE 3100 0D000A00 3200 0D000A00") + QByteArray(6000, 'x')
        << "1 2 320 240";
  }

  void placementFileIsAppliedLineByLine() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, bounds);
    Folder folder;
    if (exists)
      WriteBytes(folder.placement, B(bytes));
    Run run(folder);
    run.form1.FormShow();
    QCOMPARE(run.Bounds(), bounds);
    if (exists)
      COMPARE_BYTES(ReadBytes(folder.placement), B(bytes));  // reading leaves it alone
  }

  void placementFileThatCannotBeReadLeavesTheDefaults_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a folder at its path") << "folder";
    QTest::newRow("held open for writing by another program") << "lock";
  }

  void placementFileThatCannotBeReadLeavesTheDefaults() {
    QFETCH(QString, obstacle);
    Folder folder;
    std::unique_ptr<HeldByAnotherProgram> holder;
    if (obstacle == "folder") {
      fs::create_directory(folder.placement);
      WriteBytes(folder.placement / "inside", FromHex("31"));
    } else {
      WriteBytes(folder.placement, B("10\r\n20\r\n30\r\n40\r\n"));
      holder = std::make_unique<HeldByAnotherProgram>(folder.placement, LOCK_EX);
    }
    Run run(folder);
    run.Show();
    QCOMPARE(run.Bounds(), QStringLiteral("50 50 320 240"));
    QVERIFY(run.Close());
    if (obstacle == "folder") {
      QVERIFY(fs::is_directory(folder.placement));
      COMPARE_BYTES(ReadBytes(folder.placement / "inside"), FromHex("31"));
    }
    QVERIFY(fs::exists(folder.text));  // the text is saved all the same
  }

  void closeWritesTheWindowsOuterRectangle_data() {
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("defaults") << QRect(50, 50, 320, 240)
                              << QByteArray::fromHex("EFBBBF35300D0A35300D0A3332300D0A3234300D0A");
    QTest::newRow("moved and resized, borders past the screen's edge")
        << QRect(-8, 0, 816, 608)
        << QByteArray::fromHex("EFBBBF2D380D0A300D0A3831360D0A3630380D0A");
  }

  void closeWritesTheWindowsOuterRectangle() {
    QFETCH(QRect, geometry);
    QFETCH(QByteArray, bytes);
    Folder folder;
    {
      Run run(folder);
      run.Show();
      run.window.setGeometry(geometry);  // as the user or the window manager would
      QVERIFY(run.Close());
    }
    COMPARE_BYTES(ReadBytes(folder.placement), B(bytes));

    Run next(folder);
    next.Show();
    QCOMPARE(next.window.geometry(), geometry);
  }

  // The offscreen platform's one screen is 1280 x 800 pixels.
  void unreachablePlacementOpensOnTheScreenAndIsRecordedAsShown_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QRect>("shown");
    QTest::newRow("off the right")
        << QByteArray("90000\r\n10\r\n300\r\n200\r\n") << QRect(980, 10, 300, 200);
    QTest::newRow("off the left") << QByteArray("-90000\r\n10\r\n300\r\n200\r\n")
                                  << QRect(0, 10, 300, 200);
    QTest::newRow("off the top") << QByteArray("10\r\n-90000\r\n300\r\n200\r\n")
                                 << QRect(10, 0, 300, 200);
    QTest::newRow("off the bottom")
        << QByteArray("10\r\n90000\r\n300\r\n200\r\n") << QRect(10, 600, 300, 200);
    QTest::newRow("zero size") << QByteArray("0\r\n0\r\n0\r\n0\r\n") << QRect(0, 0, 200, 120);
    QTest::newRow("negative sizes")
        << QByteArray("30\r\n40\r\n-320\r\n-240\r\n") << QRect(30, 40, 200, 120);
    QTest::newRow("99999999") << QByteArray("99999999\r\n99999999\r\n99999999\r\n99999999\r\n")
                              << QRect(0, 0, 1280, 800);
    QTest::newRow("reachable, applied exactly")
        << QByteArray("-8\r\n-3\r\n300\r\n200\r\n") << QRect(-8, -3, 300, 200);
  }

  void unreachablePlacementOpensOnTheScreenAndIsRecordedAsShown() {
    QFETCH(QByteArray, bytes);
    QFETCH(QRect, shown);
    Folder folder;
    WriteBytes(folder.placement, B(bytes));
    {
      Run run(folder);
      run.Show();
      QVERIFY(QTest::qWaitForWindowExposed(&run.window));
      QCOMPARE(run.window.geometry(), shown);
      QVERIFY(run.Close());
    }
    const QByteArray recorded = "\xEF\xBB\xBF" + QByteArray::number(shown.x()) + "\r\n" +
                                QByteArray::number(shown.y()) + "\r\n" +
                                QByteArray::number(shown.width()) + "\r\n" +
                                QByteArray::number(shown.height()) + "\r\n";
    COMPARE_BYTES(ReadBytes(folder.placement), B(recorded));
  }

  // A placement file the close cannot rewrite keeps the bounds it had: the
  // next start opens there, and the text is saved all the same.
  void placementFileThatCannotBeRewrittenIsKept_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("read-only") << "read-only";
    QTest::newRow("held by another program") << "held";
    QTest::newRow("a full disk") << "full disk";
  }

  void placementFileThatCannotBeRewrittenIsKept() {
    QFETCH(QString, obstacle);
    TempDir top;
    fs::path dir = top.Path();
    std::unique_ptr<Mount> disk;
    if (obstacle == "full disk") {
      dir = top / "disk";
      disk = Mount::SmallDisk(dir);
      if (!disk)
        QSKIP("mounting needs root");
    }
    const Bytes placement = B("10\r\n20\r\n300\r\n200\r\n");
    WriteBytes(dir / "dide.dat", placement);
    WriteBytes(dir / "VUV_TEMP.TXT", B("old"));
    std::unique_ptr<HeldByAnotherProgram> holder;
    {
      ui::MainWindow window;
      TForm1 form1(window, ToPath(dir / "dide"));
      ui::WindowLifecycle lifecycle(window, form1);
      lifecycle.Show();
      QCOMPARE(window.GetBounds(), (ui::Bounds{10, 20, 300, 200}));
      window.setGeometry(QRect(30, 40, 500, 400));
      if (obstacle == "read-only")
        fs::permissions(dir / "dide.dat", fs::perms::owner_read | fs::perms::group_read);
      else if (obstacle == "held")
        holder = std::make_unique<HeldByAnotherProgram>(dir / "dide.dat", LOCK_SH);
      else
        Mount::Fill(dir);
      QVERIFY(window.close());
    }
    holder.reset();
    COMPARE_BYTES(ReadBytes(dir / "dide.dat"), placement);
    if (obstacle != "full disk")
      COMPARE_BYTES(ReadBytes(dir / "VUV_TEMP.TXT"), FromHex("EFBBBF 6F6C64"));
    fs::remove(dir / "filler");

    ui::MainWindow window;
    TForm1 form1(window, ToPath(dir / "dide"));
    form1.FormShow();
    QCOMPARE(window.GetBounds(), (ui::Bounds{10, 20, 300, 200}));
  }

  // A placement file of 1 GiB (sparse: its bytes after the four lines are
  // zeros) is read no further than its start: the bounds apply and the
  // program's memory does not grow by the file's size.
  void hugePlacementFileIsReadOnlyAtItsStart() {
    Folder folder;
    WriteBytes(folder.placement, B("10\r\n20\r\n300\r\n200\r\n"));
    fs::resize_file(folder.placement, std::uintmax_t{1} << 30);
    struct rusage before = {};
    getrusage(RUSAGE_SELF, &before);
    {
      Run run(folder);
      run.Show();
      QCOMPARE(run.Bounds(), QStringLiteral("10 20 300 200"));
    }
    struct rusage after = {};
    getrusage(RUSAGE_SELF, &after);
    QVERIFY2(
        after.ru_maxrss - before.ru_maxrss < 64 * 1024,
        qPrintable(QStringLiteral("peak grew by %1 KiB").arg(after.ru_maxrss - before.ru_maxrss)));
  }

  void workingFileIsReadAndWrittenBack_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QByteArray>("saved");
    // The ANSI code page here is 65001: a file without a mark is read as
    // UTF-8, and every save of it writes UTF-8 after the mark EF BB BF.
    QTest::newRow("no file") << false << QByteArray() << ""
                             << "" << QByteArray::fromHex("EFBBBF");
    QTest::newRow("zero bytes") << true << QByteArray("") << ""
                                << "[ANSI]" << QByteArray::fromHex("EFBBBF");
    QTest::newRow("only the UTF-8 mark") << true << QByteArray::fromHex("EFBBBF") << ""
                                         << "[UTF-8]" << QByteArray::fromHex("EFBBBF");
    QTest::newRow("only FF FE") << true << QByteArray::fromHex("FFFE") << ""
                                << "[Unicode]" << QByteArray::fromHex("EFBBBF");
    QTest::newRow("only FE FF") << true << QByteArray::fromHex("FEFF") << ""
                                << "[BigEndianUnicode]" << QByteArray::fromHex("EFBBBF");
    QTest::newRow("one letter") << true << QByteArray("A") << "A"
                                << "[ANSI]" << QByteArray::fromHex("EFBBBF 41");
    QTest::newRow("UTF-8 without a mark is ANSI")
        << true << QByteArray::fromHex("E697A5E69CACE8AA9E 20 636166C3A9")
        << QStringLiteral(u"日本語 café") << "[ANSI]"
        << QByteArray::fromHex("EFBBBF E697A5E69CACE8AA9E 20 636166C3A9");
    // Ill-formed bytes show as U+FFFD, one for each maximal subpart; the
    // editor does not hold what the file does, so an unedited close leaves
    // the file as it is.
    QTest::newRow("Shift-JIS is ill-formed UTF-8")
        << true << QByteArray::fromHex("93FA967B0D0A8CEA")
        << QStringLiteral(u"\uFFFD\uFFFD\uFFFD{\r\n\uFFFD\uFFFD") << "[ANSI]"
        << QByteArray::fromHex("93FA967B0D0A8CEA");
    QTest::newRow("an encoded surrogate without a mark")
        << true << QByteArray::fromHex("41 EDA080 42") << QStringLiteral(u"A\uFFFD\uFFFD\uFFFDB")
        << "[ANSI]" << QByteArray::fromHex("41 EDA080 42");
    QTest::newRow("UTF-8 with its mark")
        << true << QByteArray::fromHex("EFBBBF E697A5 0D0A 41") << QStringLiteral(u"日\r\nA")
        << "[UTF-8]" << QByteArray::fromHex("EFBBBF E697A5 0D0A 41");
    QTest::newRow("UTF-16 LE comes back in ANSI")
        << true << QByteArray::fromHex("FFFE 4100 E565 2C67") << QStringLiteral(u"A日本")
        << "[Unicode]" << QByteArray::fromHex("EFBBBF 41 E697A5 E69CAC");
    QTest::newRow("UTF-16 BE comes back in ANSI")
        << true << QByteArray::fromHex("FEFF 0041 000D 000A 0042") << QStringLiteral("A\r\nB")
        << "[BigEndianUnicode]" << QByteArray::fromHex("EFBBBF 41 0D0A 42");
    QTest::newRow("UTF-16 above U+FFFF comes back in ANSI")
        << true << QByteArray::fromHex("FFFE 3DD8 00DE") << QStringLiteral(u"\U0001F600")
        << "[Unicode]" << QByteArray::fromHex("EFBBBF F09F9880");
    QTest::newRow("a lone surrogate is kept")
        << true << QByteArray::fromHex("FFFE 4100 00D8") << QStringLiteral(u"A\xD800")
        << "[Unicode]" << QByteArray::fromHex("FFFE 4100 00D8");
    QTest::newRow("odd last byte is kept") << true << QByteArray::fromHex("FFFE 4100 42") << "A"
                                           << "[Unicode]" << QByteArray::fromHex("FFFE 4100 42");
    QTest::newRow("lone LF and CR")
        << true << QByteArray("a\nb\rc\r\n") << "a\r\nb\r\nc\r\n"
        << "[ANSI]" << QByteArray::fromHex("EFBBBF 610D0A 620D0A 630D0A");
    QTest::newRow("two bytes of a mark")
        << true << QByteArray::fromHex("EFBB") << QStringLiteral(u"\uFFFD") << "[ANSI]"
        << QByteArray::fromHex("EFBB");
    QTest::newRow("ill-formed UTF-8 is kept")
        << true << QByteArray::fromHex("EFBBBF 41 80 42") << ""
        << "[UTF-8]" << QByteArray::fromHex("EFBBBF 41 80 42");
    QTest::newRow("NUL is kept") << true << QByteArray::fromHex("41 00 42") << "A"
                                 << "[ANSI]" << QByteArray::fromHex("41 00 42");
    QTest::newRow("ill-formed bytes without a mark are kept")
        << true << QByteArray::fromHex("41 A0 42") << QStringLiteral(u"A\uFFFDB") << "[ANSI]"
        << QByteArray::fromHex("41 A0 42");
  }

  void workingFileIsReadAndWrittenBack() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(QByteArray, saved);
    Folder folder;
    if (exists)
      WriteBytes(folder.text, B(bytes));
    Run run(folder);
    run.Show();
    QCOMPARE(run.EditorText(), text);
    QCOMPARE(run.Label(), label);
    QCOMPARE(CaretOf(Memo1Of(run.window)), std::size_t{0});
    QVERIFY(run.Close());
    COMPARE_BYTES(ReadBytes(folder.text), B(saved));
    QVERIFY(!fs::exists(folder.Backup()));
  }

  void editedTextIsSavedInTheEncodingItWasReadIn_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("next_label");
    QTest::newRow("UTF-8 stays UTF-8") << QByteArray::fromHex("EFBBBF41") << QStringLiteral(u"日")
                                       << QByteArray::fromHex("EFBBBF E697A5 41") << "[UTF-8]";
    // ANSI is UTF-8 with the mark here, so what was ANSI reads as UTF-8 next
    // time.
    QTest::newRow("ANSI is saved as UTF-8 with its mark")
        << QByteArray("A") << QStringLiteral(u"日") << QByteArray::fromHex("EFBBBF E697A5 41")
        << "[UTF-8]";
    QTest::newRow("ANSI holds a character above U+FFFF")
        << QByteArray("A") << QStringLiteral(u"\U0001F600")
        << QByteArray::fromHex("EFBBBF F09F9880 41") << "[UTF-8]";
    QTest::newRow("UTF-16 becomes ANSI") << QByteArray::fromHex("FFFE4100") << QStringLiteral("b")
                                         << QByteArray::fromHex("EFBBBF 6241") << "[UTF-8]";
  }

  void editedTextIsSavedInTheEncodingItWasReadIn() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);
    QFETCH(QString, next_label);
    Folder folder;
    WriteBytes(folder.text, B(bytes));
    {
      Run run(folder);
      run.Show();
      run.Type(typed);
      QVERIFY(run.Close());
    }
    COMPARE_BYTES(ReadBytes(folder.text), B(saved));
    Run next(folder);
    next.Show();
    QCOMPARE(next.Label(), next_label);
    QVERIFY(next.EditorText().startsWith(typed));
  }

  void typingNeverChangesTheLabel() {
    Folder folder;
    WriteBytes(folder.text, FromHex("FFFE4100"));
    Run run(folder);
    run.Show();
    run.Type(QStringLiteral("abc"));
    QCOMPARE(run.Label(), QStringLiteral("[Unicode]"));
  }

  // The typed text had to go to a backup name: the window closes after a box
  // that names the backup and the reason; the working file keeps its bytes.
  void textThatGoesToABackupNameIsNamedInABoxBeforeTheWindowCloses_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QStringList>("reason");
    QTest::newRow("read-only") << "read-only"
                               << QStringList{QStringLiteral(u"読み取り専用です"), "read-only"};
    QTest::newRow("held by another program")
        << "held"
        << QStringList{QStringLiteral(u"別のプログラムが開いています"),
                       "another program holds it open"};
    QTest::newRow("a folder at its path")
        << "folder" << QStringList{QStringLiteral(u"フォルダーです"), "it is a folder"};
  }

  void textThatGoesToABackupNameIsNamedInABoxBeforeTheWindowCloses() {
    QFETCH(QString, obstacle);
    QFETCH(QStringList, reason);
    Folder folder;
    if (obstacle == "folder")
      fs::create_directory(folder.text);
    else
      WriteBytes(folder.text, B("old"));
    std::unique_ptr<HeldByAnotherProgram> holder;
    {
      Run run(folder);
      run.Show();
      run.Type(QStringLiteral("new "));
      if (obstacle == "read-only")
        fs::permissions(folder.text, fs::perms::owner_read | fs::perms::group_read);
      else if (obstacle == "held")
        holder = std::make_unique<HeldByAnotherProgram>(folder.text, LOCK_SH);
      test::ErrorBoxAnswerer boxes(run.window);
      QVERIFY(run.Close());
      QCOMPARE(boxes.boxes, 1);
      QVERIFY(boxes.main_window_visible);
      QVERIFY(!run.window.isVisible());
      QCOMPARE(boxes.title, QStringLiteral(u"Dide - \u30CC\u30DD\u30E9\u30C6"));
      QCOMPARE(boxes.icon, QMessageBox::Warning);
      const QString working = QString::fromStdString(folder.text.string());
      for (const QString& part :
           QStringList{working, working + ".bak", QStringLiteral(u"保存できませんでした"),
                       QStringLiteral("could not be saved in"), QStringLiteral("instead")} +
               reason) {
        QVERIFY2(boxes.text.contains(part), qPrintable(part + " is not in: " + boxes.text));
      }
      test::ExpectUsersLanguageFirst(boxes.text, QStringLiteral(u"テキストを"),
                                     QStringLiteral("Your text"));
    }
    holder.reset();
    if (obstacle == "folder")
      QVERIFY(fs::is_directory(folder.text));
    else
      COMPARE_BYTES(ReadBytes(folder.text), B("old"));
    // The typed text went to the backup file, in the working file's encoding.
    COMPARE_BYTES(ReadBytes(folder.Backup()),
                  obstacle == "folder" ? InAnsi("new ") : InAnsi("new old"));
    COMPARE_BYTES(ReadBytes(folder.placement), kDefaultPlacement);  // the other file still saves
  }

  // The working file there but not shown in full: one box once the window is
  // visible says what and why, that the file stays as it is, and that typing
  // keeps it as a backup at close; closed untouched, the file keeps its bytes.
  void workingFileNotShownInFullIsNamedInABoxOnceTheWindowIsVisible_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("reason");
    const QByteArray old("old");
    QTest::newRow("held by another program")
        << "held" << old
        << QStringList{QStringLiteral(u"読み込めませんでした"), "could not be read",
                       QStringLiteral(u"別のプログラムが書き込み用に開いています"),
                       "another program holds it open for writing"};
    QTest::newRow("no right to read it")
        << "unreadable" << old
        << QStringList{QStringLiteral(u"読み取る権限がありません"), "you may not read it",
                       QString::fromUtf8(strerror(EACCES))};
    QTest::newRow("a folder") << "folder" << old
                              << QStringList{QStringLiteral(u"フォルダーです"), "it is a folder"};
    QTest::newRow("ill-formed UTF-8")
        << "" << QByteArray::fromHex("EFBBBF 41 80 42")
        << QStringList{QStringLiteral(u"全部は表示できませんでした"), "could not be shown in full",
                       QStringLiteral(u"正しくないバイト"), "not valid in the encoding", "[UTF-8]"};
    QTest::newRow("a NUL character")
        << "" << QByteArray::fromHex("41 00 42")
        << QStringList{QStringLiteral(u"NUL 文字"), "a NUL character", "[ANSI]"};
    QTest::newRow("an odd last byte")
        << "" << QByteArray::fromHex("FFFE 4100 42")
        << QStringList{QStringLiteral(u"最後のバイトが文字の半分です"), "odd number of bytes"};
    QTest::newRow("a lone surrogate")
        << "" << QByteArray::fromHex("FFFE 4100 00D8 4200")
        << QStringList{QStringLiteral(u"サロゲートペアの片方"), "half of a surrogate pair"};
  }

  void workingFileNotShownInFullIsNamedInABoxOnceTheWindowIsVisible() {
    QFETCH(QString, obstacle);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, reason);
    Folder folder;
    if (obstacle == "folder")
      fs::create_directory(folder.text);
    else
      WriteBytes(folder.text, B(bytes));
    std::unique_ptr<HeldByAnotherProgram> holder;
    if (obstacle == "held")
      holder = std::make_unique<HeldByAnotherProgram>(folder.text, LOCK_EX);
    {
      Run run(folder);
      test::ErrorBoxAnswerer boxes(run.window);
      if (obstacle == "unreadable")
        fs::permissions(folder.text, fs::perms::owner_write);
      {
        // Root reads every file: the show step runs as another user.
        const test::AsUser nobody(obstacle == "unreadable" ? 65534 : 0);
        run.Show();
      }
      QCOMPARE(boxes.boxes, 0);  // not before the window is visible
      QTRY_COMPARE(boxes.boxes, 1);
      QVERIFY(boxes.main_window_visible);
      QCOMPARE(boxes.title, QStringLiteral(u"Dide - \u30CC\u30DD\u30E9\u30C6"));
      QCOMPARE(boxes.icon, QMessageBox::Warning);
      const QString working = QString::fromStdString(folder.text.string());
      for (const QString& part :
           QStringList{working, working + ".bak", QStringLiteral(u"そのまま残ります"),
                       QStringLiteral("left as it is"), QStringLiteral("If you type")} +
               reason) {
        QVERIFY2(boxes.text.contains(part), qPrintable(part + " is not in: " + boxes.text));
      }
      test::ExpectUsersLanguageFirst(boxes.text, QStringLiteral(u"何も入力しなければ"),
                                     QStringLiteral("As long as you type nothing"));
      QTest::qWait(50);
      QCOMPARE(boxes.boxes, 1);  // once
      holder.reset();
      QVERIFY(run.Close());
      QCOMPARE(boxes.boxes, 1);
    }
    if (obstacle == "folder") {
      QVERIFY(fs::is_directory(folder.text));
    } else {
      fs::permissions(folder.text, fs::perms::owner_all);
      COMPARE_BYTES(ReadBytes(folder.text), B(bytes));
    }
    QVERIFY(!fs::exists(folder.Backup()));
  }

  // No box where the file was shown in full, was missing, or where the
  // window closes before the box could appear.
  void noBoxWhereTheFileWasShownInFull() {
    Folder folder;
    WriteBytes(folder.text, FromHex("FFFE 4100 3DD8 00DE"));  // a pair, not a lone surrogate
    {
      Run run(folder);
      test::ErrorBoxAnswerer boxes(run.window);
      run.Show();
      QVERIFY(QTest::qWaitForWindowExposed(&run.window));
      QTest::qWait(50);
      QCOMPARE(boxes.boxes, 0);
      QVERIFY(run.Close());
    }
    Folder missing;
    Run run(missing);
    test::ErrorBoxAnswerer boxes(run.window);
    run.Show();
    QTest::qWait(50);
    QCOMPARE(boxes.boxes, 0);
  }

  void contentTheEditorDoesNotHoldIsBackedUpBeforeAnEditIsSaved_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("ill-formed UTF-8")
        << QByteArray::fromHex("EFBBBF 41 80 42") << "" << QByteArray::fromHex("EFBBBF 6E6577");
    QTest::newRow("NUL") << QByteArray::fromHex("41 00 42") << "A"
                         << QByteArray::fromHex("EFBBBF 6E6577 41");
    QTest::newRow("ill-formed bytes without a mark")
        << QByteArray::fromHex("41 A0") << QStringLiteral(u"A\uFFFD")
        << QByteArray::fromHex("EFBBBF 6E6577 41 EFBFBD");
    QTest::newRow("UTF-16 with an odd last byte")
        << QByteArray::fromHex("FFFE 4100 4200 D8") << "AB"
        << QByteArray::fromHex("EFBBBF 6E6577 4142");
    // UTF-8 cannot hold a lone surrogate: the save writes EF BF BD for it.
    QTest::newRow("UTF-16 with a lone surrogate")
        << QByteArray::fromHex("FFFE 4100 00D8 4200") << QStringLiteral("A") + QChar(0xD800) + u'B'
        << QByteArray::fromHex("EFBBBF 6E6577 41 EFBFBD 42");
  }

  void contentTheEditorDoesNotHoldIsBackedUpBeforeAnEditIsSaved() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);
    Folder folder;
    WriteBytes(folder.text, B(bytes));
    WriteBytes(folder.Backup(), B("first backup"));
    WriteBytes(folder.Backup(".1"), B("second backup"));
    Run run(folder);
    run.Show();
    QCOMPARE(run.EditorText(), shown);
    run.Type(QStringLiteral("new"));
    test::ErrorBoxAnswerer boxes(run.window);
    QVERIFY(run.Close());
    QCOMPARE(boxes.boxes, 0);
    COMPARE_BYTES(ReadBytes(folder.Backup(".2")), B(bytes));
    COMPARE_BYTES(ReadBytes(folder.text), B(saved));
    COMPARE_BYTES(ReadBytes(folder.Backup()), B("first backup"));
    COMPARE_BYTES(ReadBytes(folder.Backup(".1")), B("second backup"));
    QVERIFY(!fs::exists(folder.Backup(".3")));
  }

  void workingFileHeldByAnotherProgramIsNeverWrittenOver() {
    Folder folder;
    WriteBytes(folder.text, B("precious"));
    {
      HeldByAnotherProgram holder(folder.text, LOCK_EX);
      Run run(folder);
      run.Show();
      QCOMPARE(run.EditorText(), QString());
      QCOMPARE(run.Label(), QString());
      QVERIFY(run.Close());
    }
    COMPARE_BYTES(ReadBytes(folder.text), B("precious"));
    QVERIFY(!fs::exists(folder.Backup()));

    // Edited in such a run, the file is first kept under the backup name.
    {
      std::unique_ptr<HeldByAnotherProgram> holder =
          std::make_unique<HeldByAnotherProgram>(folder.text, LOCK_EX);
      Run run(folder);
      run.Show();
      run.Type(QStringLiteral("typed"));
      holder.reset();
      QVERIFY(run.Close());
    }
    COMPARE_BYTES(ReadBytes(folder.Backup()), B("precious"));
    COMPARE_BYTES(ReadBytes(folder.text), FromHex("EFBBBF 7479706564"));
  }

  void folderAtTheWorkingFilesPathIsLeftAlone() {
    Folder folder;
    fs::create_directory(folder.text);
    WriteBytes(folder.text / "inside", B("x"));
    {
      Run run(folder);
      run.Show();
      QCOMPARE(run.EditorText(), QString());
      QCOMPARE(run.Label(), QString());
      QVERIFY(run.Close());
    }
    QVERIFY(!fs::exists(folder.Backup()));
    {
      Run run(folder);
      run.Show();
      run.Type(QStringLiteral("typed"));
      test::ErrorBoxAnswerer boxes(run.window);
      QVERIFY(run.Close());
      QCOMPARE(boxes.boxes, 1);
    }
    // The folder cannot be renamed away from its name here; the text goes
    // to the backup name instead.
    QVERIFY(fs::is_directory(folder.text));
    COMPARE_BYTES(ReadBytes(folder.text / "inside"), B("x"));
    COMPARE_BYTES(ReadBytes(folder.Backup()), FromHex("EFBBBF 7479706564"));
  }

  // What the folder holds at show (`before`), what another program does
  // while the window is open (`meanwhile`), whether the user types "new ",
  // and then what the working file and the first backup name hold after a
  // close that always ends the window.
  void closeKeepsTheTypedTextAndOtherProgramsBytes_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("working");
    QTest::addColumn<QString>("backup");
    QTest::addColumn<bool>("told");  // the text went to the backup name
    const QString none = QStringLiteral("(none)");
    const QString link = QStringLiteral("(link)");
    const QString old = HexOf(FromHex("EFBBBF 6F6C64"));              // "old"
    const QString edited = HexOf(FromHex("EFBBBF 6E657720 6F6C64"));  // "new old"
    const QString other = HexOf(FromHex("EFBBBF 6F74686572"));        // "other"
    const QString typed = HexOf(InAnsi("new "));
    // clang-format off
    QTest::newRow("edited, file as shown") << "file" << "nothing" << true << edited << none << false;
    QTest::newRow("untouched, file as shown") << "file" << "nothing" << false << old << none << false;
    QTest::newRow("untouched, rewritten meanwhile") << "file" << "rewritten" << false << other << none << false;
    QTest::newRow("edited, rewritten meanwhile") << "file" << "rewritten" << true << edited << other << false;
    // A vanished file has nothing to protect: the shown text is written back.
    QTest::newRow("untouched, deleted meanwhile") << "file" << "deleted" << false << old << none << false;
    QTest::newRow("edited, deleted meanwhile") << "file" << "deleted" << true << edited << none << false;
    QTest::newRow("untouched, created meanwhile") << "none" << "created" << false << other << none << false;
    QTest::newRow("edited, created meanwhile") << "none" << "created" << true << typed << other << false;
    QTest::newRow("edited, made read-only meanwhile") << "file" << "read-only" << true << old << edited << true;
    QTest::newRow("untouched, made read-only meanwhile") << "file" << "read-only" << false << old << none << false;
    QTest::newRow("edited, a dangling link") << "dangling link" << "nothing" << true << link << typed << true;
    QTest::newRow("edited, a link loop") << "link loop" << "nothing" << true << link << typed << true;
    QTest::newRow("untouched, a link loop") << "link loop" << "nothing" << false << link << none << false;
    // clang-format on
  }

  void closeKeepsTheTypedTextAndOtherProgramsBytes() {
    QFETCH(QString, before);
    QFETCH(QString, meanwhile);
    QFETCH(bool, typed);
    QFETCH(QString, working);
    QFETCH(QString, backup);
    QFETCH(bool, told);
    Folder folder;
    if (before == "file") {
      WriteBytes(folder.text, FromHex("EFBBBF 6F6C64"));
    } else if (before == "dangling link") {
      fs::create_symlink("missing/VUV_TEMP.TXT", folder.text);
    } else if (before == "link loop") {
      fs::create_symlink("loop", folder.text);
      fs::create_symlink("VUV_TEMP.TXT", folder.dir / "loop");
    }
    Run run(folder);
    test::ErrorBoxAnswerer boxes(run.window);
    run.Show();
    if (typed)
      run.Type(QStringLiteral("new "));
    if (meanwhile == "rewritten" || meanwhile == "created") {
      WriteBytes(folder.text, FromHex("EFBBBF 6F74686572"));
    } else if (meanwhile == "deleted") {
      fs::remove(folder.text);
    } else if (meanwhile == "read-only") {
      fs::permissions(folder.text, fs::perms::owner_read | fs::perms::group_read);
    }
    QVERIFY(run.Close());
    QCOMPARE(boxes.boxes, told ? 1 : 0);
    QCOMPARE(Describe(folder.text), working);
    QCOMPARE(Describe(folder.Backup()), backup);
    QCOMPARE(Describe(folder.Backup(".1")), QStringLiteral("(none)"));
    if (before == "dangling link")
      QVERIFY(!fs::exists(folder.dir / "missing"));  // nothing was made through the link
  }

  // Typed and then erased, the text is the one shown: the close treats it as
  // untouched, so a file rewritten meanwhile keeps the other program's bytes
  // and an unwritable one costs no backup.
  void textTypedAndErasedAgainCountsAsUntouched_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QByteArray>("working");
    QTest::newRow("rewritten meanwhile") << "rewritten" << QByteArray::fromHex("EFBBBF 6F74686572");
    QTest::newRow("made read-only meanwhile")
        << "read-only" << QByteArray::fromHex("EFBBBF 6F6C64");
  }

  void textTypedAndErasedAgainCountsAsUntouched() {
    QFETCH(QString, meanwhile);
    QFETCH(QByteArray, working);
    Folder folder;
    WriteBytes(folder.text, FromHex("EFBBBF 6F6C64"));
    Run run(folder);
    run.Show();
    run.Type(QStringLiteral("xy"));
    QTest::keyClick(&Memo1Of(run.window), Qt::Key_Backspace);
    QTest::keyClick(&Memo1Of(run.window), Qt::Key_Backspace);
    QCOMPARE(run.EditorText(), QStringLiteral("old"));
    if (meanwhile == "rewritten")
      WriteBytes(folder.text, FromHex("EFBBBF 6F74686572"));
    else
      fs::permissions(folder.text, fs::perms::owner_read | fs::perms::group_read);
    QVERIFY(run.Close());
    COMPARE_BYTES(ReadBytes(folder.text), B(working));
    QCOMPARE(Describe(folder.Backup()), QStringLiteral("(none)"));
  }

  // Two windows started from the same folder, both shown before either
  // closes: the first one typed into and closed, then the second one.
  void twoWindowsFromOneFolderLoseNeitherText_data() {
    QTest::addColumn<bool>("second_typed");
    QTest::addColumn<QByteArray>("working");
    QTest::addColumn<QByteArray>("backup");
    QTest::newRow("second untouched")
        << false << QByteArray::fromHex("EFBBBF 6669727374 6F6C64") << QByteArray();
    QTest::newRow("both edited") << true << QByteArray::fromHex("EFBBBF 7365636F6E64 6F6C64")
                                 << QByteArray::fromHex("EFBBBF 6669727374 6F6C64");
  }

  void twoWindowsFromOneFolderLoseNeitherText() {
    QFETCH(bool, second_typed);
    QFETCH(QByteArray, working);
    QFETCH(QByteArray, backup);
    Folder folder;
    WriteBytes(folder.text, FromHex("EFBBBF 6F6C64"));
    Run first(folder);
    Run second(folder);
    first.Show();
    second.Show();
    first.Type(QStringLiteral("first"));
    if (second_typed)
      second.Type(QStringLiteral("second"));
    QVERIFY(first.Close());
    COMPARE_BYTES(ReadBytes(folder.text), FromHex("EFBBBF 6669727374 6F6C64"));
    QVERIFY(second.Close());
    COMPARE_BYTES(ReadBytes(folder.text), B(working));
    QCOMPARE(Describe(folder.Backup()),
             backup.isNull() ? QStringLiteral("(none)") : HexOf(B(backup)));
  }

  // Nowhere to write: a folder mounted read-only (which binds root too) and a
  // full disk. The edited text keeps the window open behind the error box,
  // which names both files and the system's reason; an edit after the box
  // tries again, and a second close with the same text ends the window
  // without writing.
  void textThatCanGoNowhereKeepsTheWindowOpen_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only mount") << "read-only mount" << QString::fromUtf8(strerror(EROFS));
    QTest::newRow("full disk") << "full disk" << QString::fromUtf8(strerror(ENOSPC));
  }

  void textThatCanGoNowhereKeepsTheWindowOpen() {
    QFETCH(QString, where);
    QFETCH(QString, reason);
    TempDir top;
    const fs::path dir = top / "program";
    fs::create_directory(dir);
    const fs::path text = dir / "VUV_TEMP.TXT";
    WriteBytes(text, FromHex("EFBBBF 6F6C64"));
    std::unique_ptr<Mount> mounted;
    if (where == "full disk") {
      mounted = Mount::SmallDisk(dir / "disk");
      if (mounted) {
        WriteBytes(dir / "disk" / "VUV_TEMP.TXT", FromHex("EFBBBF 6F6C64"));
        Mount::Fill(dir / "disk");
      }
    }
    const fs::path program_dir = where == "full disk" ? dir / "disk" : dir;
    const fs::path working = program_dir / "VUV_TEMP.TXT";

    ui::MainWindow window;
    TForm1 form1(window, ToPath(program_dir / "dide"));
    ui::WindowLifecycle lifecycle(window, form1);
    lifecycle.Show();
    if (where == "read-only mount")
      mounted = Mount::ReadOnly(dir);
    if (!mounted)
      QSKIP("mounting needs root");
    const std::vector<std::string> files_before = test::ListFolder(program_dir);

    test::ErrorBoxAnswerer boxes(window);
    QTest::keyClicks(&Memo1Of(window), QStringLiteral("new "));
    QVERIFY(!window.close());
    QCOMPARE(boxes.boxes, 1);
    QVERIFY(boxes.main_window_visible);
    QVERIFY(window.isVisible());
    QCOMPARE(Q(TextOf(Memo1Of(window))), QStringLiteral("new old"));
    QCOMPARE(boxes.title, QStringLiteral(u"Dide - \u30CC\u30DD\u30E9\u30C6"));
    for (const QString& part : {QString::fromStdString(working.string()),
                                QString::fromStdString(working.string()) + ".bak", reason,
                                QStringLiteral(u"保存できませんでした"), QStringLiteral(u"破棄"),
                                QStringLiteral("could not be saved"),
                                QStringLiteral("closing again discards the text")}) {
      QVERIFY2(boxes.text.contains(part), qPrintable(part + " is not in: " + boxes.text));
    }
    test::ExpectUsersLanguageFirst(boxes.text, QStringLiteral(u"テキストを保存できませんでした"),
                                   QStringLiteral("The text could not be saved"));

    // Edited after the box: the close tries again and is refused again.
    QTest::keyClicks(&Memo1Of(window), QStringLiteral("more "));
    QVERIFY(!window.close());
    QCOMPARE(boxes.boxes, 2);
    // The same text once more: the window closes.
    QVERIFY(window.close());
    QCOMPARE(boxes.boxes, 2);
    COMPARE_BYTES(ReadBytes(working), FromHex("EFBBBF 6F6C64"));
    QCOMPARE(test::ListFolder(program_dir), files_before);
  }

  void sessionEndSavesBothFilesOnce() {
    Folder folder;
    WriteBytes(folder.text, FromHex("EFBBBF41"));
    Run run(folder);
    run.Show();
    run.window.setGeometry(QRect(30, 40, 500, 400));
    run.Type(QStringLiteral("x"));
    QTimer::singleShot(0, [&run] { run.lifecycle.EndSession(); });
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, [&loop] { loop.exit(99); });
    QCOMPARE(loop.exec(), 0);
    COMPARE_BYTES(ReadBytes(folder.text), FromHex("EFBBBF 78 41"));
    COMPARE_BYTES(ReadBytes(folder.placement),
                  FromHex("EFBBBF 33300D0A 34300D0A 3530300D0A 3430300D0A"));

    // Nothing is written a second time.
    WriteBytes(folder.text, B("changed since"));
    QVERIFY(run.Close());
    COMPARE_BYTES(ReadBytes(folder.text), B("changed since"));
  }

  void savesLeaveNoTemporaryFilesBehind() {
    Folder folder;
    WriteBytes(folder.text, B("A"));
    Run run(folder);
    run.Show();
    run.Type(QStringLiteral("b"));
    QVERIFY(run.Close());
    QCOMPARE(QString::fromStdString([&] {
               std::string names;
               for (const auto& name : test::ListFolder(folder.dir.Path()))
                 names += name + " ";
               return names;
             }()),
             QStringLiteral("VUV_TEMP.TXT dide.dat "));
  }
};

}  // namespace dide

DIDE_GUI_TEST_MAIN(dide::Form1Test)
#include "Form1Test.moc"
