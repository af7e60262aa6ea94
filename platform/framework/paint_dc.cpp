/*
 * Pairs BeginPaint in the constructor with EndPaint in the destructor, using the window's handle.
 */
#include "platform/framework/paint_dc.h"

#include "platform/framework/wnd.h"

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
  m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
