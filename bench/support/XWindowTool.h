#pragma once

// What the bench tools that act on one window from outside its program share:
// the window's id from the command line, the connection to the X server of
// $DISPLAY, and atoms by name.

#include <xcb/xcb.h>

namespace BenchSupport {

class XWindowTool {
public:
    // Reads "<tool> <window id>" and connects; what fails is said on standard
    // error, and exitCode() is then what the tool returns.
    XWindowTool(int argc, char** argv);
    ~XWindowTool();
    XWindowTool(const XWindowTool&) = delete;
    XWindowTool& operator=(const XWindowTool&) = delete;

    // 0 once connected; 2 for another command line, 1 without an X server.
    int exitCode() const { return m_exitCode; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t window() const { return m_window; }
    // The root window of the connection's screen.
    xcb_window_t root() const;
    // XCB_ATOM_NONE when the server gives none.
    xcb_atom_t atom(const char* name) const;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    int m_screenNumber = 0;
    int m_exitCode = 0;
};

} // namespace BenchSupport
