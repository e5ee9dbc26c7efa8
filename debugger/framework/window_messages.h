// The window messages, notification codes and styles the debugger's windows name that the
// platform's window vocabulary does not carry (nothing in the platform sends most of them; the
// debugger's own windows and tests do).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace xvanalysis {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;
using HINSTANCE = void*;  // a module instance: kept, never used to load anything

constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_DRAWITEM = 0x002B;
constexpr uint32_t WM_CONTEXTMENU = 0x007B;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_INITMENU = 0x0116;
constexpr uint32_t WM_DROPFILES = 0x0233;

// The private message range that reaches a window's user-message handler.
constexpr uint32_t kFirstUserMessage = 0x0400;
constexpr uint32_t kLastUserMessage = 0x7FFE;

// Scroll-bar requests (low word of WPARAM of WM_VSCROLL / WM_HSCROLL).
constexpr uint32_t SB_LINEUP = 0;
constexpr uint32_t SB_LINELEFT = 0;
constexpr uint32_t SB_LINEDOWN = 1;
constexpr uint32_t SB_LINERIGHT = 1;
constexpr uint32_t SB_PAGEUP = 2;
constexpr uint32_t SB_PAGEDOWN = 3;
constexpr uint32_t SB_THUMBTRACK = 5;
constexpr uint32_t SB_ENDSCROLL = 8;

constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;

}  // namespace xvanalysis
