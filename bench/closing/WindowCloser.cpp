// Asks a window to close, as a window manager's close button does: the
// WM_DELETE_WINDOW message of the WM_PROTOCOLS client message, sent to the
// window. Returns once the X server has taken the request.
//
//   WindowCloser <window id>
//
// Runs against the X server of $DISPLAY; it needs no window manager.

#include "bench/support/XWindowTool.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    const BenchSupport::XWindowTool tool(argc, argv);
    if (tool.exitCode() != 0)
        return tool.exitCode();
    const xcb_window_t window = tool.window();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = tool.atom("WM_PROTOCOLS");
    message.data.data32[0] = tool.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent = xcb_send_event_checked(tool.connection(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char*>(&message));
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(tool.connection(), sent),
                                                                     &std::free);
    if (error) {
        std::fprintf(stderr, "the close request was refused (X error %d)\n", error->error_code);
        return 1;
    }
    return 0;
}
