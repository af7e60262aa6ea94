// A dialog built from a template. Exit-style buttons reach OnOK through IDOK, Escape reaches
// OnCancel through IDCANCEL, unless a derived map handles those ids first.
#pragma once

#include "platform/framework/wnd.h"

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Shows the dialog and returns once it has ended: the value given to EndDialog, or -1 when
  // the dialog could not be created (no template).
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  // Runs once the controls exist; TRUE lets the framework focus the first tab stop.
  virtual BOOL OnInitDialog();
  // End the dialog with IDOK and IDCANCEL; no data exchange happens here.
  virtual void OnOK();
  virtual void OnCancel();

  // On Windows the dialog manager owns a dialog's default handling: this only marks the message
  // as left to it. Elsewhere it is the window's default handling.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT TemplateId() const { return m_templateId; }
  CWnd* ParentWindow() const { return m_pParentWnd; }

  DECLARE_MESSAGE_MAP()

 private:
  UINT m_templateId;
  CWnd* m_pParentWnd;
};
