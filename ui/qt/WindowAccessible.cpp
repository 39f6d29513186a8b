#include "ui/qt/WindowAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QVariant>
#include <QWidget>

namespace dide::ui {
namespace {

constexpr char kFrameProperty[] = "dide_accessible_frame";

class FrameAccessible final : public QAccessibleWidget {
 public:
  explicit FrameAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

  int childCount() const override { return static_cast<int>(Shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> shown = Shown();
    if (index < 0 || index >= shown.size())
      return nullptr;
    return QAccessible::queryAccessibleInterface(shown[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child)
      return -1;
    return static_cast<int>(Shown().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  // The child widgets, less those hidden on purpose and other windows.
  QList<QWidget*> Shown() const {
    QList<QWidget*> shown;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child && !child->isWindow() && !child->isHidden())
        shown.append(child);
    }
    return shown;
  }
};

QAccessibleInterface* FrameFactory(const QString&, QObject* object) {
  if (object && object->isWidgetType() && object->property(kFrameProperty).toBool())
    return new FrameAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

void MakeAccessibleAsFrame(QWidget& window) {
  static const bool installed = [] {
    QAccessible::installFactory(FrameFactory);
    return true;
  }();
  (void)installed;
  window.setProperty(kFrameProperty, true);
}

}  // namespace dide::ui
