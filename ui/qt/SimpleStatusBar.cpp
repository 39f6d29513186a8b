#include "ui/qt/SimpleStatusBar.h"

namespace dide::ui {

SimpleStatusBar::SimpleStatusBar(QWidget* parent) : QStatusBar(parent), label_(new QLabel(this)) {
  setFixedHeight(kHeight);
  setSizeGripEnabled(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Otherwise the label would guess the format and render text such as "<b>" as markup.
  label_->setTextFormat(Qt::PlainText);
  addWidget(label_, 1);  // the one panel spans the whole bar
}

void SimpleStatusBar::SetSimpleText(std::u16string_view text) {
  label_->setText(
      QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
}

}  // namespace dide::ui
