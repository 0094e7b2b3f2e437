#pragma once

#include "bridge/AbsAlertCallback.h"
#include "bridge/AbsPurchaseCallback.h"
#include "bridge/AbsWebViewCallback.h"
#include "bridge/CallbackSlot.h"

namespace AppBase {

// The eleven slots. Main thread only: the host answers on the thread that runs the frame loop,
// which is what keeps the operations and the answers from racing on them.
extern constinit CallbackSlot<AbsAlertCallback> m_pAlertCallback;
extern constinit CallbackSlot<AbsWebViewCallback> m_pInputCallback;
extern constinit CallbackSlot<AbsWebViewCallback> m_pWebViewCallback;
extern constinit CallbackSlot<AbsAlertCallback> m_pProductsCallback;
extern constinit CallbackSlot<AbsPurchaseCallback> m_pVerifyCallback;
extern constinit CallbackSlot<AbsAlertCallback> m_pInterstitialCallback;
extern constinit CallbackSlot<AbsAlertCallback> m_pAppPromotionCallback;
extern constinit CallbackSlot<AbsAlertCallback> m_pShowMovieCallback;
extern constinit CallbackSlot<AbsAlertCallback> m_pChkMovieCallback;
extern constinit CallbackSlot<AbsAlertCallback> m_pPostShareCallback;
// Filled once by the bridge's construction and kept for the whole run.
extern constinit CallbackSlot<AbsPurchaseCallback> m_pPurchaseCallback;

// Empties the ten one-shot slots, destroying what waits there (tests, between runs). The
// purchase slot belongs to the bridge and is left alone.
void clearOneShotCallbackSlots();

}  // namespace AppBase
