// A small program from which a text is dragged, for the e2e suite: a window
// at the given place whose press starts a drag of the given text (UTF-8). It
// takes no focus, as a palette does, so that the drop's target stays the
// active window. Prints the drag's result ("copy", "move" or "none") and
// ends a few seconds after the drag.
//
//   e2e_drag_source X Y TEXT
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Source final : public QWidget {
 public:
  explicit Source(QString text) : text_(std::move(text)) {
    setWindowTitle(QStringLiteral("drag-source"));
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::darkGreen);
    setPalette(colours);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(text_);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("%s\n", done == Qt::CopyAction ? "copy" : done == Qt::MoveAction ? "move" : "none");
    std::fflush(stdout);
    // The target may still be reading the text; a real program stays too.
    QTimer::singleShot(5000, qApp, &QApplication::quit);
  }

 private:
  QString text_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 4)
    return 2;
  Source source(QString::fromUtf8(argv[3]));
  source.setGeometry(QString::fromUtf8(argv[1]).toInt(), QString::fromUtf8(argv[2]).toInt(), 80,
                     60);
  source.show();
  return application.exec();
}
