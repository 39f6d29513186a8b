#pragma once
// The status bar in simple mode: one left-aligned text across the whole bar,
// 19 pixels high, with a size grip at its right end.

#include <QLabel>
#include <QStatusBar>
#include <string>
#include <string_view>

#include "ui/Design.h"
#include "ui/Form.h"

namespace dide::ui {

class SimpleStatusBar final : public QStatusBar, public StatusBar {
 public:
  static constexpr int kHeight = kStatusBarHeight;

  explicit SimpleStatusBar(QWidget* parent);

  std::u16string SimpleText() const override;
  void SetSimpleText(std::u16string_view text) override;

  const QLabel& TextLabel() const { return *label_; }

 private:
  QLabel* label_;
};

}  // namespace dide::ui
