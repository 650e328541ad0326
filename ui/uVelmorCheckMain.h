#pragma once
// Unit uVelmorCheckMain: the check window, its layout and its event handlers.
#include "common/Secret.h"
#include "common/Text.h"
#include "toolkit/Button.h"
#include "toolkit/Edit.h"
#include "toolkit/Form.h"
#include "toolkit/JvGradient.h"
#include "toolkit/Label.h"
#include "toolkit/Panel.h"
#include "toolkit/Shape.h"
#include "toolkit/Timer.h"

namespace velmor::uVelmorCheckMain {

class TfrmVelmorCheck : public vcl::TForm {
 public:
  // Builds the window's layout; OnCreate (FormCreate) runs once the
  // application object has constructed it.
  TfrmVelmorCheck();

  // Bottom to top: each later control paints over the earlier ones.
  vcl::TJvGradient* JvGradient1;
  vcl::TShape* Shape1;
  vcl::TShape* Shape3;
  vcl::TLabel* lCim;
  vcl::TLabel* lKapcsolodas;
  vcl::TLabel* lEredmeny;
  vcl::TLabel* lUzenet;
  vcl::TShape* shBezaras;
  vcl::TLabel* lBezarasCimke;
  vcl::TPanel* pProxy;
  vcl::TLabel* lProxyHostCimke;
  vcl::TLabel* lProxyPortCimke;
  vcl::TLabel* lProxyUsernameCimke;
  vcl::TLabel* lProxyPasswordCimke;
  vcl::TEdit* eProxyHost;
  vcl::TEdit* eProxyPort;
  vcl::TEdit* eProxyUsername;
  vcl::TEdit* eProxyPassword;
  vcl::TButton* btnBezar;
  vcl::TTimer* tmrTimer;

  void FormCreate(TComponent* Sender);
  void FormShow(TComponent* Sender);
  void btnBezarClick(TComponent* Sender);
  void lBezarasCimkeClick(TComponent* Sender);
  void tmrTimerTimer(TComponent* Sender);
};

// The window, set by the application object when it creates it.
extern TfrmVelmorCheck* frmVelmorCheck;

// The proxy settings typed by the user as connect-string pairs, each
// beginning with ";": host, port, user name, password, the empty ones left out.
// They carry the proxy password, so they are a secret, wiped when cleared.
extern Secret ProxyParams;

// The unit's start and end; the main block calls them in the order the
// program's units come up and go down.
void Initialization();
void Finalization();

}  // namespace velmor::uVelmorCheckMain
