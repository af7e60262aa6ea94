// What the worker tells the one who runs the passes (the dialog), without ever waiting on it.
#pragma once

class ITransferEvents {
 public:
  // On the worker thread: the pass shown on control `progressId` is `percent` done. Must queue
  // the news and return at once.
  virtual void OnPassProgress(int progressId, int percent) = 0;
  // On the worker thread, as its last act: the pass has ended (its range is done, or its link
  // closed) and m_bIdle is set. Must queue the news and return at once.
  virtual void OnPassEnded() = 0;

 protected:
  ~ITransferEvents() = default;
};
