// navigator.registerProtocolHandler() in the page's own world, for the top
// documents of the one origin whose pages may offer to handle links; called
// with that origin and the name of the event that carries a call on. The
// page gets the method and the exceptions HTML's "normalize protocol handler
// parameters" says; what the call offers is decided in the app, which checks
// it all again and takes nothing from this world on trust. A page that
// changes what this script uses only gets wrong answers for itself.
(handlerOrigin, eventName) => {
  'use strict';
  // An engine with a method of its own keeps it: its offers are its own.
  if (location.origin !== handlerOrigin || 'registerProtocolHandler' in Navigator.prototype) return;
  const ParsedURL = URL;
  const Exception = DOMException;
  const Custom = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const baseURI = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get;
  const stringify = JSON.stringify;

  const safelisted = Object.create(null);
  for (const scheme of ['bitcoin', 'ftp', 'ftps', 'geo', 'im', 'irc', 'ircs', 'magnet', 'mailto', 'matrix', 'mms',
                        'news', 'nntp', 'openpgp4fpr', 'sftp', 'sip', 'sms', 'smsto', 'ssh', 'tel', 'urn', 'webcal',
                        'wtai', 'xmpp'])
    safelisted[scheme] = true;
  const asciiLower = (text) => text.replace(/[A-Z]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 32));

  const methods = {
    registerProtocolHandler(scheme, url) {
      if (arguments.length < 2)
        throw new TypeError(`Failed to execute 'registerProtocolHandler': 2 arguments required, but only ${arguments.length} present.`);
      scheme = asciiLower(`${scheme}`);
      url = `${url}`;
      if (safelisted[scheme] !== true && !/^web\+[a-z]+$/.test(scheme))
        throw new Exception(`The scheme '${scheme}' may not be registered.`, 'SecurityError');
      if (!url.includes('%s')) throw new Exception("The URL must contain '%s'.", 'SyntaxError');
      let parsed;
      try {
        parsed = new ParsedURL(url, baseURI.call(document));
      } catch (e) {
        throw new Exception(`'${url}' is not a valid URL.`, 'SyntaxError');
      }
      if ((parsed.protocol !== 'https:' && parsed.protocol !== 'http:') || parsed.origin !== handlerOrigin)
        throw new Exception("The URL must be of the document's own origin.", 'SecurityError');
      dispatch.call(document, new Custom(eventName, {detail: stringify({scheme, url})}));
    },
  };
  Object.defineProperty(Navigator.prototype, 'registerProtocolHandler',
                        {value: methods.registerProtocolHandler, writable: true, enumerable: true, configurable: true});
}
