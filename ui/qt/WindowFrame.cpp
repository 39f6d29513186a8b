#include "ui/qt/WindowFrame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <thread>

namespace dide::ui {
namespace {

// How long the window manager may take to answer a frame request before the
// window is shown without a frame of its own counted.
constexpr auto kAnswerDeadline = std::chrono::seconds(2);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

int Clamp(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// The X window system's coordinate space, far beyond any screen: positions
// are 16-bit signed, and a window is at least one pixel wide and high. Qt
// never maps a window with no area, so a smaller one would never be seen.
constexpr std::int64_t kMinPosition = -32768;
constexpr std::int64_t kMaxPosition = 32767;
constexpr std::int64_t kMinSize = 1;
constexpr std::int64_t kMaxSize = 32767;

int ClampPosition(std::int64_t value) {
  return static_cast<int>(std::clamp(value, kMinPosition, kMaxPosition));
}

int ClampSize(std::int64_t value) {
  return static_cast<int>(std::clamp(value, kMinSize, kMaxSize));
}

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const auto cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

PropertyReply Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                       xcb_atom_t type, std::uint32_t max_values) {
  const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, max_values);
  PropertyReply reply(xcb_get_property_reply(connection, cookie, nullptr));
  if (reply && (reply->type != type || reply->format != 32))
    reply.reset();
  return reply;
}

std::span<const std::uint32_t> Values(const PropertyReply& reply) {
  if (!reply)
    return {};
  const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
  return {static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())), count};
}

std::optional<FrameExtents> ReadFrameExtents(xcb_connection_t* connection, xcb_window_t window) {
  const PropertyReply reply =
      Property(connection, window, Atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
  const auto values = Values(reply);
  if (values.size() != 4)
    return std::nullopt;
  // The property's order is left, right, top, bottom.
  return FrameExtents{Clamp(values[0]), Clamp(values[1]), Clamp(values[2]), Clamp(values[3])};
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  return geometry ? geometry->root : xcb_window_t{XCB_WINDOW_NONE};
}

// A window manager runs when the root names a check window that names
// itself.
bool WindowManagerRuns(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
  const PropertyReply root_check = Property(connection, root, check, XCB_ATOM_WINDOW, 1);
  const auto named = Values(root_check);
  if (named.size() != 1)
    return false;
  const PropertyReply own_check = Property(connection, named[0], check, XCB_ATOM_WINDOW, 1);
  const auto named_by_itself = Values(own_check);
  return named_by_itself.size() == 1 && named_by_itself[0] == named[0];
}

// It answers frame requests when it lists them as supported.
bool WindowManagerAnswersFrameRequests(xcb_connection_t* connection, xcb_window_t root,
                                       xcb_atom_t request) {
  if (!WindowManagerRuns(connection, root))
    return false;
  const PropertyReply supported =
      Property(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM,
               std::numeric_limits<std::uint32_t>::max());
  const auto atoms = Values(supported);
  return std::find(atoms.begin(), atoms.end(), request) != atoms.end();
}

// The window manager tells the frame in the screen's own pixels; Qt places
// the window in pixels scaled by the screen's factor, and so does the
// program. Rounded, the frame is still the same on the way in and out, so
// bounds read back as they were set.
FrameExtents Scaled(const FrameExtents& frame, qreal ratio) {
  if (ratio <= 0 || ratio == 1)
    return frame;
  const auto scale = [ratio](int pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
  return FrameExtents{scale(frame.left), scale(frame.right), scale(frame.top), scale(frame.bottom)};
}

}  // namespace

QRect ClientRect(const Bounds& outer, const FrameExtents& frame) {
  const std::int64_t x = std::int64_t{outer.left} + frame.left;
  const std::int64_t y = std::int64_t{outer.top} + frame.top;
  const std::int64_t width = std::int64_t{outer.width} - frame.left - frame.right;
  const std::int64_t height = std::int64_t{outer.height} - frame.top - frame.bottom;
  return QRect(ClampPosition(x), ClampPosition(y), ClampSize(width), ClampSize(height));
}

Bounds OuterBounds(const QRect& client, const FrameExtents& frame) {
  return Bounds{
      Clamp(std::int64_t{client.x()} - frame.left),
      Clamp(std::int64_t{client.y()} - frame.top),
      Clamp(std::int64_t{client.width()} + frame.left + frame.right),
      Clamp(std::int64_t{client.height()} + frame.top + frame.bottom),
  };
}

FrameExtents RequestFrameExtents(const QWindow& window) {
  xcb_connection_t* connection = X11Connection();
  if (!connection)
    return {};
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_window_t root = RootOf(connection, id);
  const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  if (root == XCB_WINDOW_NONE || !WindowManagerAnswersFrameRequests(connection, root, request)) {
    return {};
  }

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);

  // The answer is the property appearing on the window; its change event
  // goes to Qt's own queue, so the property is read until it is there.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
  do {
    if (auto frame = ReadFrameExtents(connection, id))
      return Scaled(*frame, window.devicePixelRatio());
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return {};
}

std::optional<FrameExtents> CurrentFrameExtents(const QWindow& window) {
  xcb_connection_t* connection = X11Connection();
  if (!connection)
    return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.winId());
  // A window manager that quits leaves its last word behind (openbox sets
  // the extents to zero), though it no longer frames anything.
  if (!WindowManagerRuns(connection, RootOf(connection, id)))
    return std::nullopt;
  const auto frame = ReadFrameExtents(connection, id);
  if (!frame)
    return std::nullopt;
  return Scaled(*frame, window.devicePixelRatio());
}

}  // namespace dide::ui
