// Message maps: a class lists the messages it handles, in order, and the framework looks a
// message up in the most derived class's map first, then in each base class's map.
//
//   class CMyDlg : public CDialog { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//     ON_BN_CLICKED(IDC_GO, &CMyDlg::OnGo)
//     ON_WM_TIMER()
//   END_MESSAGE_MAP()
//
// Each entry keeps a plain function that casts the target back to the class of the map and
// calls the member, so the handler's signature is checked where the map is written.
#pragma once

#include "platform/framework/window_api.h"

class CCmdTarget;

using AFX_PMSG = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // 0 ends the map
  UINT nCode;     // WM_COMMAND: notification code
  UINT nID;       // WM_COMMAND: first control id
  UINT nLastID;   // WM_COMMAND: last control id
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Command id of the framework's help command.
inline constexpr UINT ID_HELP = 0xE146;

// Leaves the class in its public section.
#define DECLARE_MESSAGE_MAP()                               \
 public:                                                    \
  static const AFX_MSGMAP* GetThisMessageMap();             \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                     \
  {0, 0, 0, 0, nullptr}                                                       \
  }                                                                           \
  ;                                                                           \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,     \
                                        &messageEntries[0]};                  \
  return &messageMap;                                                         \
  }

// WM_COMMAND from a menu, an accelerator or a button (whose click code is 0 too).
#define ON_COMMAND(id, memberFxn)                                                   \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id),                     \
   [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {                              \
     (static_cast<ThisClass*>(target)->*(memberFxn))();                             \
     return 0;                                                                      \
   }},

#define ON_BN_CLICKED(id, memberFxn)                                                \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id),            \
   [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {                              \
     (static_cast<ThisClass*>(target)->*(memberFxn))();                             \
     return 0;                                                                      \
   }},

#define ON_MESSAGE(message, memberFxn)                                              \
  {static_cast<UINT>(message), 0, 0, 0,                                             \
   [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT {                \
     return (static_cast<ThisClass*>(target)->*(memberFxn))(wParam, lParam);        \
   }},

#define ON_WM_TIMER()                                                               \
  {WM_TIMER, 0, 0, 0,                                                               \
   [](CCmdTarget* target, WPARAM wParam, LPARAM) -> LRESULT {                       \
     static_cast<ThisClass*>(target)->OnTimer(static_cast<UINT_PTR>(wParam));       \
     return 0;                                                                      \
   }},

#define ON_WM_PAINT()                                                               \
  {WM_PAINT, 0, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {           \
     static_cast<ThisClass*>(target)->OnPaint();                                    \
     return 0;                                                                      \
   }},

#define ON_WM_QUERYDRAGICON()                                                       \
  {WM_QUERYDRAGICON, 0, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {   \
     return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(target)->OnQueryDragIcon()); \
   }},
