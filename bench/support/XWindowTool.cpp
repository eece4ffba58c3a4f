/*
 * Takes the window id from the only argument and connects to the X server of $DISPLAY, recording
 * an exit code on failure; root() and atom() then query that connection.
 */
#include "bench/support/XWindowTool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace BenchSupport {

XWindowTool::XWindowTool(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <window id>\n", argv[0]);
        m_exitCode = 2;
        return;
    }
    // Base 0 takes a hex id written as 0x... as well as decimal.
    m_window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    m_connection = xcb_connect(nullptr, &m_screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        std::fprintf(stderr, "no X server at $DISPLAY\n");
        m_exitCode = 1;
    }
}

XWindowTool::~XWindowTool()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_window_t XWindowTool::root() const
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Steps the roots iterator to the screen number xcb_connect reported; for screen 1 it advances
    // once.
    for (int i = 0; i < m_screenNumber; ++i)
        xcb_screen_next(&screens);
    return screens.data->root;
}

xcb_atom_t XWindowTool::atom(const char* name) const
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name);
    // XCB allocates the reply with malloc, so free releases it; a failed request gives null and
    // thus XCB_ATOM_NONE.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace BenchSupport
