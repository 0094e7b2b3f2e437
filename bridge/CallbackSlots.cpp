/*
 * Holds the storage of the slots, which constinit forces to be initialised at compile time: each
 * is empty before any global's constructor runs, so start-up order between source files does not
 * matter.
 */
#include "bridge/CallbackSlots.h"

namespace AppBase {

constinit CallbackSlot<AbsAlertCallback> m_pAlertCallback;
constinit CallbackSlot<AbsWebViewCallback> m_pInputCallback;
constinit CallbackSlot<AbsWebViewCallback> m_pWebViewCallback;
constinit CallbackSlot<AbsAlertCallback> m_pProductsCallback;
constinit CallbackSlot<AbsPurchaseCallback> m_pVerifyCallback;
constinit CallbackSlot<AbsAlertCallback> m_pInterstitialCallback;
constinit CallbackSlot<AbsAlertCallback> m_pAppPromotionCallback;
constinit CallbackSlot<AbsAlertCallback> m_pShowMovieCallback;
constinit CallbackSlot<AbsAlertCallback> m_pChkMovieCallback;
constinit CallbackSlot<AbsAlertCallback> m_pPostShareCallback;
constinit CallbackSlot<AbsPurchaseCallback> m_pPurchaseCallback;

// A new one-shot slot needs its own line here, or its waiting object survives into the next run.
void clearOneShotCallbackSlots() {
  m_pAlertCallback.clear();
  m_pInputCallback.clear();
  m_pWebViewCallback.clear();
  m_pProductsCallback.clear();
  m_pVerifyCallback.clear();
  m_pInterstitialCallback.clear();
  m_pAppPromotionCallback.clear();
  m_pShowMovieCallback.clear();
  m_pChkMovieCallback.clear();
  m_pPostShareCallback.clear();
}

}  // namespace AppBase
