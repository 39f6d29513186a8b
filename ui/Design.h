#pragma once
// The main window as it was designed, the same on every platform: the sizes
// are pixels at 96 dots per inch, the window's own layout is never rescaled.

namespace dide::ui {

// The client area before the show step sets the real bounds; never seen.
inline constexpr int kDesignClientWidth = 463;
inline constexpr int kDesignClientHeight = 343;

// The status bar along the bottom edge, at every window size.
inline constexpr int kStatusBarHeight = 19;

// The font of both text controls: its family and its character height in
// pixels (a negative font height on Windows).
inline constexpr char16_t kEditorFontFamily[] = u"メイリオ";
inline constexpr int kEditorFontPixels = 13;

// From this many lines on, an editor text is left to the process's end
// instead of being taken apart line by line when the window goes.
inline constexpr int kLinesWorthLeavingToTheExit = 1 << 16;

}  // namespace dide::ui
