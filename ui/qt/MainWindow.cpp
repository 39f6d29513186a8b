#include "ui/qt/MainWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <vector>

#include "ui/Application.h"
#include "ui/Design.h"
#include "ui/Placement.h"
#include "ui/qt/WindowAccessible.h"

namespace dide::ui {
namespace {

QString FromUtf16(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// The stored layout's text of a control, never seen: the show step replaces
// it first.
void SetDesignText(Memo& memo, std::string_view text) {
  const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
  if (load->Append(text))
    load->Commit();
}

// The program icon from its unencoded pixels (rows of RGBA, top row first):
// reading a PNG would load every image format plugin Qt has, and their
// libraries, to find its reader.
QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 32}) {
    QFile file(QStringLiteral(":/dide/dide-%1.rgba").arg(size));
    if (!file.open(QIODevice::ReadOnly))
      continue;
    const QByteArray pixels = file.readAll();
    if (pixels.size() != qsizetype{4} * size * size)
      continue;
    const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), size, size, 4 * size,
                       QImage::Format_RGBA8888);
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

// Each screen's area less its panels, the primary screen first.
std::vector<Bounds> WorkAreas() {
  std::vector<Bounds> areas;
  QList<QScreen*> screens = QGuiApplication::screens();
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    screens.removeAll(primary);
    screens.prepend(primary);
  }
  for (const QScreen* screen : screens) {
    const QRect area = screen->availableGeometry();
    areas.push_back(Bounds{area.x(), area.y(), area.width(), area.height()});
  }
  return areas;
}

}  // namespace

MainWindow::MainWindow()
    : memo1_(new Memo(this)),
      status_bar1_(new SimpleStatusBar(this)),
      memot_(new Memo(this)),
      memo1_text_(*memo1_),
      memot_text_(*memot_) {
  setWindowTitle(FromUtf16(kCaption));
  setWindowIcon(ProgramIcon());
  MakeAccessibleAsFrame(*this);
  BuildLayout();

  winId();  // the native window, hidden, so that its frame can be asked for
  announced_frame_ = RequestFrameExtents(*windowHandle());
  const FrameExtents& frame = announced_frame_;
  bounds_before_show_ = Bounds{0, 0, kDesignClientWidth + frame.left + frame.right,
                               kDesignClientHeight + frame.top + frame.bottom};
}

void MainWindow::BuildLayout() {
  // The names of the window's design.
  memo1_->setObjectName(QStringLiteral("Memo1"));
  status_bar1_->setObjectName(QStringLiteral("StatusBar1"));
  memot_->setObjectName(QStringLiteral("MemoT"));
  SetDesignText(*memo1_, "Memo1");
  memo1_->setFocus();  // the first control in tab order takes the focus

  SetDesignText(*memot_, "MemoT");
  memot_->setFocusPolicy(Qt::NoFocus);
  memot_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The program sets no minimum or maximum size of its window.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(memo1_, 1);
  layout->addWidget(status_bar1_);
}

FrameExtents MainWindow::CurrentFrame() const {
  const QWindow* window = windowHandle();
  if (!window || display_lost_)
    return announced_frame_;
  // A window manager that has quit, as it may at the end of a session just
  // before this window saves, leaves the client area where it was; the
  // bounds are then still those of the framed window the user saw.
  return CurrentFrameExtents(*window).value_or(announced_frame_);
}

Bounds MainWindow::GetBounds() const {
  if (!placed_)
    return bounds_before_show_;
  const Qt::WindowStates state = windowState();
  if (!(state & Qt::WindowMinimized))
    return OuterBounds(geometry(), CurrentFrame());
  // A minimised window counts with its normal rectangle, which Qt keeps as
  // the normal geometry. Minimised from the maximised state, its frame is
  // still the maximised one (window managers often drop the borders there),
  // so the normal frame is the one announced before the first show.
  const FrameExtents frame = (state & Qt::WindowMaximized) ? announced_frame_ : CurrentFrame();
  return OuterBounds(normalGeometry(), frame);
}

void MainWindow::SetBounds(const Bounds& bounds) {
  if (!placed_) {
    bounds_before_show_ = bounds;
    return;
  }
  setGeometry(ClientRect(bounds, CurrentFrame()));
}

void MainWindow::ShowAtBounds() {
  bounds_before_show_ = ReachableBounds(bounds_before_show_, WorkAreas());
  // Placed by its client area with static gravity: the window manager puts
  // its frame around the client, so the outer rectangle is the one set.
  setGeometry(ClientRect(bounds_before_show_, announced_frame_));
  placed_ = true;
  show();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (close_request_ && !close_request_()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace dide::ui
