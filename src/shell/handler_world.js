// Passes the page's navigator.registerProtocolHandler() calls on to the
// window: runs in a world of its own in the top documents of the origin
// whose pages may offer to handle links, called with that origin and the
// name of the event the page's world sends a call with. Any script of the
// page can send such an event: what it says is only a request, which the
// window checks against the document it committed and the user's input.
(handlerOrigin, eventName) => {
  'use strict';
  if (location.origin !== handlerOrigin) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.handlers;
  if (!handler) return;
  // Where the engine keeps HTML's transient activation, a call long after
  // the user's last click or key in this document goes no further.
  const activation = navigator.userActivation;

  // The token the window gave this document, which no script of the page
  // can read: windows a page opened may share one message handler.
  let token = null;
  let waiting = null;
  const post = (call) => {
    try {
      handler.postMessage({token, call: JSON.stringify(call)});
    } catch (e) {
      // The window is going: nothing to tell.
    }
  };
  globalThis.handlerToken = (given) => {
    if (token !== null || typeof given !== 'string') return;
    token = given;
    if (waiting !== null) post(waiting);
    waiting = null;
  };

  document.addEventListener(eventName, (event) => {
    if (!(event instanceof CustomEvent) || typeof event.detail !== 'string') return;
    if (activation && !activation.isActive) return;
    let asked;
    try {
      asked = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    if (!asked || typeof asked.scheme !== 'string' || typeof asked.url !== 'string') return;
    const call = {scheme: asked.scheme, url: asked.url, base: document.baseURI};
    if (token === null) waiting = call;
    else post(call);
  });
}
