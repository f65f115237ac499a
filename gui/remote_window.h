// The Remote window (popup menu, "Remote…"): the address a phone opens, the
// same address as a QR code with a one-time pairing token, the six-digit
// code the page asks for when the picture cannot be scanned, and "Forget all
// phones". Modal over the main window; while it is open the remote keeps
// serving (the dialog's own event loop runs it).
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <memory>

namespace Ui {
class RemoteWindow;
}

namespace plinka::remote {
class RemoteServer;
}

namespace plinka::gui {

// The QR code of `text`, one pixel per module with a quiet zone of four
// modules; a null image when the text cannot be encoded.
QImage qrImage(const QString& text);

class RemoteWindow : public QDialog {
  Q_OBJECT

public:
  // `server` is null while the remote is switched off.
  RemoteWindow(remote::RemoteServer* server, QWidget* parent);
  ~RemoteWindow() override;

  // Shows a fresh pairing (the one before is void).
  void showNewPairing();
  // A phone has just paired with the code or picture shown.
  void phonePaired();

private:
  void showPhones();

  remote::RemoteServer* server_;
  std::unique_ptr<::Ui::RemoteWindow> ui_;
};

// Shows the Remote window modally until it is closed.
void runRemoteWindow(remote::RemoteServer* server, QWidget* parent);

}  // namespace plinka::gui
