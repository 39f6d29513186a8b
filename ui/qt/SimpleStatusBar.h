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

  void SetSimpleText(std::u16string_view text) override;

 private:
  QLabel* label_;
};

}  // namespace dide::ui
