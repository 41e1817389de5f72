// The login script: runs in a world of its own in the top documents of the
// server's origin only. The page's scripts share the document with it but
// none of its variables, and cannot reach its message handler; what it
// reports is still checked by the window against the document it committed.
// The window calls this function with the origin it is for: the engine's
// address patterns cannot name a port, so the script checks the rest itself.
(loginOrigin) => {
  'use strict';
  if (location.origin !== loginOrigin) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.logins;
  if (!handler) return;
  // Windows a page opened may share one message handler with the window
  // that opened them: each report carries the token its own window gave
  // this document, which no script of the page can read.
  let token = null;
  const waiting = [];
  const post = (message) => {
    try {
      handler.postMessage({token, report: JSON.stringify(message)});
    } catch (e) {
      // The window is going: nothing to tell.
    }
  };
  const report = (message) => {
    if (token === null) waiting.push(message);
    else post(message);
  };
  globalThis.loginToken = (given) => {
    if (token !== null || typeof given !== 'string') return;
    token = given;
    for (const message of waiting.splice(0)) post(message);
  };

  const shown = (element) => !element.disabled && element.getClientRects().length > 0;
  const passwordFields = (scope) =>
    Array.from(scope.querySelectorAll('input[type="password" i]')).filter(shown);

  const textTypes = new Set(['', 'text', 'email', 'tel']);
  // The user name of a login form: the field marked for it, or else the last
  // text or e-mail field before the password.
  const usernameField = (password) => {
    const scope = password.form || document;
    const marked = Array.from(scope.querySelectorAll('input[autocomplete]')).find(
      (input) => shown(input) && input.autocomplete.split(/\s+/).includes('username'));
    if (marked) return marked;
    let found = null;
    for (const input of scope.querySelectorAll('input')) {
      if (input === password) break;
      if (shown(input) && textTypes.has((input.getAttribute('type') || '').toLowerCase())) found = input;
    }
    return found;
  };

  // The form (or, for a page without one, the document) a password field is
  // sent with, and how many password fields that holds.
  const scopeOf = (password) => password.form || document;

  // What the user put into each password field: typed, pasted or filled
  // in by the window. A value a script of the page wrote is no login.
  const fromUser = new WeakMap();
  document.addEventListener('input', (event) => {
    const field = event.target;
    if (event.isTrusted && field instanceof HTMLInputElement && field.type === 'password')
      fromUser.set(field, field.value);
  }, true);

  const sent = (password) => {
    if (fromUser.get(password) !== password.value) return;
    const fields = passwordFields(scopeOf(password));
    const user = usernameField(password);
    report({
      kind: 'submitted',
      passwords: fields.length,
      username: user ? user.value : '',
      password: password.value,
    });
  };

  const filledPassword = (scope) => passwordFields(scope).find((field) => field.value !== '');

  // A form sent by its button or by Enter; events a page makes up itself
  // send nothing and count for nothing.
  document.addEventListener('submit', (event) => {
    const form = event.target;
    if (!event.isTrusted || !(form instanceof HTMLFormElement)) return;
    const password = filledPassword(form);
    if (password) sent(password);
  }, true);
  // Pages that log in by script have no form to send: Enter in the password
  // field, or a click on a button beside it, stands for it.
  document.addEventListener('keydown', (event) => {
    const field = event.target;
    if (!event.isTrusted || event.key !== 'Enter' || !(field instanceof HTMLInputElement) || field.form) return;
    if (field.type === 'password' && field.value !== '') sent(field);
  }, true);
  document.addEventListener('click', (event) => {
    if (!event.isTrusted) return;
    const button = event.target instanceof Element && event.target.closest('button, input[type="submit" i]');
    if (!button || button.form) return;
    const password = filledPassword(document);
    if (password) sent(password);
  }, true);

  // Login forms come with the document or later, by the page's script.
  const seen = new WeakSet();
  const lookForForms = () => {
    for (const password of passwordFields(document)) {
      if (seen.has(password)) continue;
      seen.add(password);
      report({kind: 'form', passwords: passwordFields(scopeOf(password)).length});
    }
  };
  let looking = null;
  const watchForms = () => {
    const observer = new MutationObserver(() => {
      if (looking === null) looking = setTimeout(() => { looking = null; lookForForms(); }, 100);
    });
    observer.observe(document.documentElement || document, {childList: true, subtree: true, attributes: true,
      attributeFilter: ['type', 'style', 'class', 'hidden']});
    lookForForms();
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watchForms, {once: true});
  else watchForms();

  // Whether the page that came after a sent form still asks for a password:
  // told once it has settled, as a page built by script shows its form late.
  const tellPage = () => setTimeout(() => report({kind: 'page', passwords: passwordFields(document).length}), 300);
  if (document.readyState === 'complete') tellPage();
  else window.addEventListener('load', tellPage, {once: true});

  const setValue = (input, value) => {
    input.value = value;
    input.dispatchEvent(new Event('input', {bubbles: true}));
    input.dispatchEvent(new Event('change', {bubbles: true}));
  };

  // Called by the window with a saved login: filled in, never sent, and
  // only while the document is still the one of `origin`.
  globalThis.fillLogin = (username, password, origin) => {
    if (location.origin !== origin) return false;
    const fields = passwordFields(document).filter((field) => passwordFields(scopeOf(field)).length === 1);
    const field = fields[0];
    if (!field || field.value !== '') return false;
    const user = usernameField(field);
    if (user && user.value === '') setValue(user, username);
    setValue(field, password);
    fromUser.set(field, password);
    // Enter logs in, unless the page has put the caret somewhere already.
    if (!document.activeElement || document.activeElement === document.body) field.focus();
    return true;
  };
}
