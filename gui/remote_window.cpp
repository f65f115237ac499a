#include "gui/remote_window.h"

#include "remote/remote_server.h"

#include "ui_remote_window.h"

#include <QMessageBox>
#include <QPixmap>

#include <qrencode.h>

namespace plinka::gui {

namespace {

constexpr int kQuietModules = 4;
constexpr char kOffText[] = "The remote is off. Switch \"Remote\" on in Options to rate and steer from a phone.";

// The code as two groups of three, easier to read out and type.
QString spacedCode(const QString& code) { return code.size() == 6 ? code.left(3) + " " + code.mid(3) : code; }

}  // namespace

QImage qrImage(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  QRcode* code = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code)
    return {};
  const int side = code->width + 2 * kQuietModules;
  QImage image(side, side, QImage::Format_Mono);
  image.setColor(0, qRgb(255, 255, 255));
  image.setColor(1, qRgb(0, 0, 0));
  image.fill(0);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        image.setPixel(x + kQuietModules, y + kQuietModules, 1);
  QRcode_free(code);
  return image;
}

RemoteWindow::RemoteWindow(remote::RemoteServer* server, QWidget* parent)
    : QDialog(parent), server_(server), ui_(std::make_unique<::Ui::RemoteWindow>()) {
  ui_->setupUi(this);
  QFont big = ui_->code->font();
  big.setPointSizeF(big.pointSizeF() * 2);
  ui_->code->setFont(big);
  connect(ui_->close, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->newCode, &QPushButton::clicked, this, [this] { showNewPairing(); });
  connect(ui_->forget, &QPushButton::clicked, this, [this] {
    if (!server_)
      return;
    if (!server_->forgetAllPhones())
      QMessageBox::warning(this, windowTitle(),
                           "The list of paired phones could not be saved; it was removed, so no phone stays paired.");
    showPhones();
  });
  showNewPairing();
}

RemoteWindow::~RemoteWindow() = default;

void RemoteWindow::showNewPairing() {
  const bool on = server_ && server_->isRunning();
  ui_->newCode->setEnabled(on);
  ui_->forget->setEnabled(on);
  ui_->intro->setVisible(on);
  ui_->qrCode->setVisible(on);
  ui_->address->setVisible(on);
  ui_->code->setVisible(on);
  if (!on) {
    ui_->phones->setText(kOffText);
    return;
  }
  server_->newPairing();
  const QString address = server_->pairingAddress();
  // The address without its token: what a person types.
  ui_->address->setText(address.left(address.indexOf("/pair")) + "/");
  const QImage qr = qrImage(address);
  const int scale = qMax(1, ui_->qrCode->minimumWidth() / qMax(1, qr.width()));
  ui_->qrCode->setPixmap(QPixmap::fromImage(qr.scaled(qr.width() * scale, qr.height() * scale)));
  ui_->code->setText("Code: " + spacedCode(server_->pairingCode()));
  showPhones();
}

void RemoteWindow::phonePaired() {
  // The code shown is spent: the next phone gets a fresh one.
  showNewPairing();
}

void RemoteWindow::showPhones() {
  const int phones = server_ ? server_->phoneCount() : 0;
  ui_->phones->setText(phones == 0   ? QString("No phone is paired yet.")
                       : phones == 1 ? QString("1 phone is paired.")
                                     : QString("%1 phones are paired.").arg(phones));
  ui_->forget->setEnabled(server_ && phones > 0);
}

void runRemoteWindow(remote::RemoteServer* server, QWidget* parent) {
  RemoteWindow window(server, parent);
  window.exec();
}

}  // namespace plinka::gui
