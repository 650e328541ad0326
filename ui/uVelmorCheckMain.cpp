#include "ui/uVelmorCheckMain.h"

#include <utility>

#include "common/Exception.h"
#include "common/Global.h"
#include "data/Adatok.h"
#include "data/CheckConnectString.h"
#include "data/CheckTexts.h"
#include "toolkit/Application.h"

namespace velmor::uVelmorCheckMain {

using namespace vcl;

TfrmVelmorCheck* frmVelmorCheck = nullptr;
Secret ProxyParams;

namespace {

constexpr TColor kGradientStart = Rgb(0, 83, 128);
constexpr TColor kGradientEnd = Rgb(0, 138, 213);
constexpr TColor kFrameLine = Rgb(155, 220, 255);
constexpr TColor kTitleBand = Rgb(0, 69, 106);
constexpr TColor kCloseFace = Rgb(0, 83, 128);
// One step of green lighter than the face beneath it.
constexpr TColor kCloseLabel = Rgb(0, 84, 128);

TFont WhiteFont(const TFont& base, int height, bool bold) {
  TFont font = base;
  font.Height = height;
  font.Bold = bold;
  font.Color = clWhite;
  return font;
}

TLabel* StatusLabel(TfrmVelmorCheck& form, Text name, int left, int top, int width, int height, int fontHeight,
                    bool bold) {
  TLabel* label = form.Own<TLabel>(std::move(name), form);
  label->SetBounds(left, top, width, height);
  label->SetFont(WhiteFont(form.Font(), fontHeight, bold));
  label->SetTransparent(true);
  return label;
}

TLabel* ProxyCaption(TfrmVelmorCheck& form, TPanel& box, Text name, int left, int top, int width, TextView caption) {
  TLabel* label = form.Own<TLabel>(std::move(name), box);
  label->SetBounds(left, top, width, 20);
  label->SetAlignment(TAlignment::taRightJustify);
  label->SetCaption(caption);
  return label;
}

TEdit* ProxyEdit(TfrmVelmorCheck& form, TPanel& box, Text name, int top, int tabOrder) {
  TEdit* edit = form.Own<TEdit>(std::move(name), box);
  edit->SetBounds(144, top, 241, 28);
  edit->SetTabOrder(tabOrder);
  return edit;
}

}  // namespace

TfrmVelmorCheck::TfrmVelmorCheck() {
  SetName(u"frmVelmorCheck");
  SetCaption(u"RAVEDEVURA Licenc és Frissítő Ellenőrző");
  // Before any control exists, so no anchor reacts to it.
  SetClientSize(746, 473);
  SetColor(clBtnFace);
  TFont font;
  font.Name = u"Segoe UI";
  font.Height = 15;
  font.Charset = CharsetEastEurope;
  font.Color = clWindowText;
  SetFont(font);

  JvGradient1 = Own<TJvGradient>(u"JvGradient1", *this);
  JvGradient1->SetBounds(0, 0, 746, 473);
  JvGradient1->SetAnchors({true, true, true, true});
  JvGradient1->SetStartColor(kGradientStart);
  JvGradient1->SetEndColor(kGradientEnd);

  Shape1 = Own<TShape>(u"Shape1", *this);
  Shape1->SetBounds(0, 0, 746, 473);
  Shape1->SetAnchors({true, true, true, true});
  Shape1->SetPen({kFrameLine, 1, TPenStyle::psSolid});
  Shape1->SetBrush({clWhite, TBrushStyle::bsClear});

  Shape3 = Own<TShape>(u"Shape3", *this);
  Shape3->SetBounds(1, 1, 744, 39);
  Shape3->SetAnchors(akStretchRight);
  Shape3->SetPen({kTitleBand, 1, TPenStyle::psClear});
  Shape3->SetBrush({kTitleBand, TBrushStyle::bsSolid});

  lCim = StatusLabel(*this, u"lCim", 13, 7, 346, 25, 19, true);
  lCim->SetCaption(u"RAVEDEVURA Licenc és Frissítő Ellenőrző");

  lKapcsolodas = StatusLabel(*this, u"lKapcsolodas", 32, 54, 228, 21, 16, false);
  lKapcsolodas->SetCaption(CheckTexts::Connecting());
  lKapcsolodas->SetVisible(false);

  lEredmeny = StatusLabel(*this, u"lEredmeny", 32, 86, 164, 21, 16, true);
  lEredmeny->SetCaption(CheckTexts::SuccessResult());
  lEredmeny->SetVisible(false);

  // Fixed box: the long messages wrap inside it and are cut at its bottom.
  lUzenet = StatusLabel(*this, u"lUzenet", 32, 121, 689, 283, 16, false);
  lUzenet->SetAutoSize(false);
  lUzenet->SetWordWrap(true);
  lUzenet->SetAnchors(akStretchBottom);
  lUzenet->SetVisible(false);

  shBezaras = Own<TShape>(u"shBezaras", *this);
  shBezaras->SetBounds(281, 419, 184, 29);
  shBezaras->SetAnchors(akMoveBottom);
  shBezaras->SetPen({kFrameLine, 1, TPenStyle::psSolid});
  shBezaras->SetBrush({kCloseFace, TBrushStyle::bsSolid});

  // Its own rectangle, not the face around it, is what reacts to the mouse,
  // so it keeps its size whatever the font.
  lBezarasCimke = StatusLabel(*this, u"lBezarasCimke", 321, 422, 104, 21, 16, false);
  lBezarasCimke->SetAutoSize(false);
  lBezarasCimke->SetTransparent(false);
  lBezarasCimke->SetColor(kCloseLabel);
  lBezarasCimke->SetCaption(u"Ablak bezárása");
  lBezarasCimke->SetAnchors(akMoveBottom);
  lBezarasCimke->SetCursor(TCursor::crHandPoint);
  lBezarasCimke->OnClick = [this](TComponent* sender) { lBezarasCimkeClick(sender); };

  pProxy = Own<TPanel>(u"pProxy", *this);
  pProxy->SetBounds(168, 136, 409, 201);
  pProxy->SetColor(clWhite);
  pProxy->SetShowCaption(false);
  pProxy->SetBevelOuter(TBevelCut::bvRaised);
  pProxy->SetVisible(false);

  lProxyHostCimke = ProxyCaption(*this, *pProxy, u"lProxyHostCimke", 64, 19, 71, u"Proxy host:");
  lProxyPortCimke = ProxyCaption(*this, *pProxy, u"lProxyPortCimke", 64, 51, 71, u"Proxy port:");
  lProxyUsernameCimke = ProxyCaption(*this, *pProxy, u"lProxyUsernameCimke", 28, 83, 107, u"Proxy username:");
  lProxyPasswordCimke = ProxyCaption(*this, *pProxy, u"lProxyPasswordCimke", 29, 115, 106, u"Proxy password:");

  eProxyHost = ProxyEdit(*this, *pProxy, u"eProxyHost", 16, 0);
  eProxyPort = ProxyEdit(*this, *pProxy, u"eProxyPort", 48, 1);
  eProxyUsername = ProxyEdit(*this, *pProxy, u"eProxyUsername", 80, 2);
  eProxyPassword = ProxyEdit(*this, *pProxy, u"eProxyPassword", 112, 3);
  eProxyPassword->SetPasswordChar(u'*');

  btnBezar = Own<TButton>(u"btnBezar", *pProxy);
  btnBezar->SetBounds(144, 153, 121, 33);
  btnBezar->SetText(u"Bezár");
  btnBezar->SetTabOrder(4);
  btnBezar->OnClick = [this](TComponent* sender) { btnBezarClick(sender); };

  tmrTimer = Own<TTimer>(u"tmrTimer");
  tmrTimer->SetEnabled(false);
  tmrTimer->SetInterval(500);
  tmrTimer->OnTimer = [this](TComponent* sender) { tmrTimerTimer(sender); };

  OnCreate = [this](TComponent* sender) { FormCreate(sender); };
  OnShow = [this](TComponent* sender) { FormShow(sender); };
}

void TfrmVelmorCheck::FormCreate(TComponent*) { ProxyParams.Clear(); }

void TfrmVelmorCheck::FormShow(TComponent*) {
  // Exactly "/proxy", and only as the first parameter.
  if (Global::ParamStr(1) == u"/proxy") {
    pProxy->SetVisible(true);
  } else {
    tmrTimer->SetEnabled(true);
  }
}

void TfrmVelmorCheck::btnBezarClick(TComponent*) {
  // As typed: not trimmed, quoted or checked; the connection reports what it rejects.
  // The password is read straight into a secret, never as a plain text.
  const Secret password = eProxyPassword->GetSecretText();
  ProxyParams.Append(Adatok::ProxyPairs(eProxyHost->GetText(), eProxyPort->GetText(), eProxyUsername->GetText(),
                                        password.Reveal())
                         .Reveal());
  pProxy->SetVisible(false);
  tmrTimer->SetEnabled(true);
}

void TfrmVelmorCheck::lBezarasCimkeClick(TComponent*) { Close(); }

void TfrmVelmorCheck::tmrTimerTimer(TComponent*) {
  // Once per enabling: the check is never repeated in a run.
  tmrTimer->SetEnabled(false);
  // Each status text is on the screen before the thread blocks.
  lKapcsolodas->SetVisible(true);
  lKapcsolodas->Repaint();
  vcl::Sleep(400);

  db::TUniConnection& connection = *Adatok::Adat->UniConnectionMySQL;
  connection.Disconnect();
  // A typed value the connect string rejects throws here, outside the
  // attempt: the application-level handler reports it and the window stays
  // with the connecting text only.
  Secret connectString = Adatok::BaseConnectString();
  connectString.Append(ProxyParams.Reveal());
  connection.SetConnectString(connectString.Reveal());

  bool succeeded = true;
  try {
    connection.Connect();
    connection.Disconnect();
  } catch (const Exception&) {
    // Every cause looks the same to the customer; the message is dropped.
    succeeded = false;
  }

  if (!succeeded) lEredmeny->SetCaption(CheckTexts::FailureResult());
  lEredmeny->SetVisible(true);
  lEredmeny->Repaint();
  vcl::Sleep(400);
  lUzenet->SetCaption(succeeded ? CheckTexts::SuccessMessage() : CheckTexts::FailureMessage());
  lUzenet->SetVisible(true);
  lUzenet->Repaint();
}

void Initialization() {}

void Finalization() { ProxyParams.Clear(); }

}  // namespace velmor::uVelmorCheckMain
