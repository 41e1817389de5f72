// The login script: runs in a world of its own in the top documents of the
// server's origin only. The page's scripts share the document with it but
// none of its variables, and cannot reach its message handler; what it
// reports is still checked by the window against the document it committed.
// The window calls this function with the origin it is for: the engine's
// address patterns cannot name a port, so the script checks the rest itself.
//
// The page can still do all a page does: make up events (only those the
// engine marks trusted count here), send forms by script, read and write
// fields, move, hide and cover them. Hence: a saved login goes only into a
// form the user can see, that sends it to the saved origin, and only when the
// window says the user has come to the page; a password counts as the user's
// only when the user typed or pasted it; a form counts as sent only when the
// user's own Enter or click sent it.
(loginOrigin) => {
  'use strict';
  if (location.origin !== loginOrigin) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.logins;
  if (!handler) return;

  // A form's named fields shadow its properties and methods, and the
  // document's named forms and images shadow the document's (a field named
  // "action" is form.action): what the script asks of either goes through
  // the interfaces' own functions, taken before the page has any content.
  const getter = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get;
  const formAction = getter(HTMLFormElement.prototype, 'action');
  const formElements = getter(HTMLFormElement.prototype, 'elements');
  const readyState = getter(Document.prototype, 'readyState');
  const parentNode = getter(Node.prototype, 'parentNode');
  const assignedSlot = getter(Element.prototype, 'assignedSlot');
  const documentQuery = Document.prototype.querySelectorAll;
  const elementFromPoint = Document.prototype.elementFromPoint;
  const closest = Element.prototype.closest;
  const boxOf = Element.prototype.getBoundingClientRect;
  const rectsOf = Element.prototype.getClientRects;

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

  // ---- The fields ---------------------------------------------------------

  const shown = (element) => !element.disabled && rectsOf.call(element).length > 0;
  const isInput = (element) => element instanceof HTMLInputElement;
  const inputsOf = (scope) => scope === document
    ? Array.from(documentQuery.call(document, 'input'))
    : Array.from(formElements.call(scope)).filter(isInput);
  const passwordFields = (scope) => inputsOf(scope).filter((input) => input.type === 'password' && shown(input));

  // The form (or, for a page without one, the document) a password field is
  // sent with.
  const scopeOf = (password) => password.form || document;

  const textTypes = new Set(['text', 'email', 'tel']);
  // The user name of a login form: the field marked for it, or else the last
  // text or e-mail field before the password.
  const usernameField = (password) => {
    const inputs = inputsOf(scopeOf(password));
    const marked = inputs.find((input) => shown(input) && input.autocomplete.split(/\s+/).includes('username'));
    if (marked) return marked;
    let found = null;
    for (const input of inputs) {
      if (input === password) break;
      if (shown(input) && textTypes.has(input.type)) found = input;
    }
    return found;
  };

  // ---- What the user can see ---------------------------------------------

  // A field smaller than this (CSS pixels, either way) shows the user nothing.
  const smallest = 8;
  // Fainter than this, a form is not one the user can be said to see.
  const faintest = 0.5;
  // Filters that leave too little of a field to read: faded, darkened or
  // flattened to less than the faintest, or blurred by more than a few pixels.
  const filteredAway = (filter) =>
    Array.from(filter.matchAll(/\b(opacity|brightness|contrast|blur)\(\s*(-?[\d.]+)(%?)/g)).some(
      ([, name, number, percent]) => {
        const amount = Number(number) / (percent ? 100 : 1);
        return name === 'blur' ? amount > 2 : amount < faintest;
      });

  // The element that lays out `node`: through slots and shadow roots.
  const renderedParent = (node) => {
    const slot = assignedSlot.call(node);
    if (slot) return slot;
    const parent = parentNode.call(node);
    if (parent instanceof Element) return parent;
    return parent instanceof ShadowRoot ? parent.host : null;
  };

  // Whether the user can see the field now: a box of some size inside the
  // viewport, the field itself at its middle (not covered, clipped away,
  // scrolled off or hidden), and neither it nor what holds it made
  // transparent, filtered or masked out of sight.
  const visible = (field) => {
    if (field.disabled) return false;
    const box = boxOf.call(field);
    const left = Math.max(box.left, 0);
    const top = Math.max(box.top, 0);
    const right = Math.min(box.right, window.innerWidth);
    const bottom = Math.min(box.bottom, window.innerHeight);
    if (right - left < smallest || bottom - top < smallest) return false;
    // A label laid over the field (as the field's name, until it is filled)
    // stands for it.
    const hit = elementFromPoint.call(document, (left + right) / 2, (top + bottom) / 2);
    const label = hit && closest.call(hit, 'label');
    if (hit !== field && !(label && label.control === field)) return false;
    if (getComputedStyle(field).visibility !== 'visible') return false;
    let opacity = 1;
    for (let node = field; node; node = renderedParent(node)) {
      const style = getComputedStyle(node);
      opacity *= Number(style.opacity);
      if (filteredAway(style.filter)) return false;
      const mask = style.maskImage || style.webkitMaskImage || 'none';
      if (mask !== 'none') return false;
    }
    return opacity >= faintest;
  };

  // ---- Where a form sends -------------------------------------------------

  const onOrigin = (address) => {
    try {
      return new URL(address).origin === loginOrigin;
    } catch (e) {
      return false;
    }
  };
  const isSubmitter = (element) =>
    (element instanceof HTMLButtonElement || element instanceof HTMLInputElement) &&
    (element.type === 'submit' || element.type === 'image');
  // A button's formAction is the document's address when it names none.
  const staysOnOrigin = (form) => onOrigin(formAction.call(form)) &&
    Array.from(formElements.call(form)).filter(isSubmitter).every((button) => onOrigin(button.formAction));
  const destination = (form, submitter) =>
    submitter && submitter.hasAttribute('formaction') ? submitter.formAction : formAction.call(form);

  // The login form a password field belongs to, when a saved login may go
  // there now: one password field, in view with its user name field, and a
  // form that sends to the saved origin whichever button sends it.
  const loginAt = (password) => {
    if (!visible(password) || passwordFields(scopeOf(password)).length !== 1) return null;
    if (password.form && !staysOnOrigin(password.form)) return null;
    const user = usernameField(password);
    if (user && !visible(user)) return null;
    return {password, user};
  };

  // ---- What the user did ----------------------------------------------------

  // The field the user is typing, pasting or dropping into, and the form the
  // user is sending with Enter or a click on one of its buttons: set by the
  // trusted event that starts it, for the rest of the task that event runs
  // in. An edit or a sending a script asks for at another time (input made
  // by the page's own editing commands, requestSubmit()) is not the user's.
  let editing = null;
  let sending = null;
  let clearing = false;
  const forThisTask = () => {
    if (clearing) return;
    clearing = true;
    setTimeout(() => {
      clearing = false;
      editing = null;
      sending = null;
    });
  };
  const edits = ['keydown', 'keypress', 'paste', 'drop', 'compositionstart', 'compositionupdate', 'compositionend'];
  for (const type of edits) {
    window.addEventListener(type, (event) => {
      if (!event.isTrusted) return;
      editing = event.target;
      forThisTask();
    }, true);
  }
  window.addEventListener('keydown', (event) => {
    const field = event.target;
    if (!event.isTrusted || event.key !== 'Enter' || !(field instanceof Element)) return;
    if (field.form instanceof HTMLFormElement) {
      sending = field.form;
      forThisTask();
    }
  }, true);
  window.addEventListener('click', (event) => {
    if (!event.isTrusted || !(event.target instanceof Element)) return;
    const button = closest.call(event.target, 'button, input[type="submit" i], input[type="image" i]');
    if (button && button.form) {
      sending = button.form;
      forThisTask();
    }
  }, true);

  // What the user typed or pasted into each password field. A value the
  // page's script or the window's fill put there is no login of the user's.
  const typed = new WeakMap();
  window.addEventListener('input', (event) => {
    const field = event.target;
    if (event.isTrusted && editing === field && isInput(field) && field.type === 'password')
      typed.set(field, field.value);
  }, true);

  const sent = (password) => {
    if (typed.get(password) !== password.value) return;
    const user = usernameField(password);
    report({
      kind: 'submitted',
      passwords: passwordFields(scopeOf(password)).length,
      username: user ? user.value : '',
      password: password.value,
    });
  };

  const filledPassword = (scope) => passwordFields(scope).find((field) => field.value !== '');

  // ---- The window's fill ------------------------------------------------------

  // What the window's fill put where: {form, password, value, user, username}.
  let filled = null;
  let fillDone = false;  // once a document

  const setValue = (input, value) => {
    input.value = value;
    input.dispatchEvent(new Event('input', {bubbles: true}));
    input.dispatchEvent(new Event('change', {bubbles: true}));
  };

  // The fill taken out again, as far as it is still there as filled in.
  const takeOut = () => {
    if (filled.password.value === filled.value) setValue(filled.password, '');
    if (filled.user && filled.user.value === filled.username) setValue(filled.user, '');
    filled = null;
  };

  // A filled password that would now go to another origin, or with a form
  // the user never saw it in, is taken out again.
  const stillSafe = () => {
    if (filled === null || filled.password.value !== filled.value) return;
    const form = filled.password.form;
    if (form !== filled.form || (form && !staysOnOrigin(form))) takeOut();
  };

  // Called by the window with a saved login once the user has come to the
  // page: filled in, never sent, and only while the document is still the
  // one the window committed, of `origin`. True when nothing is left to fill
  // in here; false when there is no login form in view now.
  globalThis.fillLogin = (given, username, password, origin) => {
    if (given !== token || location.origin !== origin) return false;
    if (fillDone) return true;
    for (const field of passwordFields(document)) {
      const login = loginAt(field);
      if (!login) continue;
      fillDone = true;
      const {user} = login;
      // The user got there first: what the user typed stays.
      if (field.value !== '' || (user && user.value !== '' && user.value !== username)) return true;
      const fillsUser = user !== null && user.value === '';
      if (fillsUser) setValue(user, username);
      setValue(field, password);
      filled = {form: field.form, password: field, value: password, user: fillsUser ? user : null, username};
      return true;
    }
    return false;
  };

  // ---- Sending ---------------------------------------------------------------

  // A form sent by the user's Enter or click; events a page makes up itself,
  // and forms its script sends, count for nothing. A filled password is
  // never sent to another origin, whatever the page changed since the fill.
  window.addEventListener('submit', (event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    if (filled !== null && filled.password.form === form && filled.password.value === filled.value &&
        !onOrigin(destination(form, event.submitter))) {
      event.preventDefault();
      takeOut();
      return;
    }
    if (!event.isTrusted || sending !== form) return;
    const password = filledPassword(form);
    if (password) sent(password);
  }, true);
  // Pages that log in by script have no form to send: Enter in the password
  // field, or a click on a button beside it, stands for it.
  window.addEventListener('keydown', (event) => {
    const field = event.target;
    if (!event.isTrusted || event.key !== 'Enter' || !isInput(field) || field.form) return;
    if (field.type === 'password' && field.value !== '') sent(field);
  }, true);
  window.addEventListener('click', (event) => {
    if (!event.isTrusted || !(event.target instanceof Element)) return;
    const button = closest.call(event.target, 'button, input[type="submit" i]');
    if (!button || button.form) return;
    const password = filledPassword(document);
    if (password) sent(password);
  }, true);

  // ---- Login forms in view ----------------------------------------------------

  // Login forms come with the document or later, by the page's script, and
  // come into view as the page lays out, scrolls, animates or is resized.
  const seen = new WeakSet();
  const lookForForms = () => {
    for (const password of passwordFields(document)) {
      if (seen.has(password) || !loginAt(password)) continue;
      seen.add(password);
      report({kind: 'form', passwords: 1});
    }
  };
  let looking = null;
  const lookSoon = () => {
    if (looking === null) looking = setTimeout(() => { looking = null; lookForForms(); }, 100);
  };
  const watchForms = () => {
    const observer = new MutationObserver(() => {
      stillSafe();
      lookSoon();
    });
    observer.observe(document, {childList: true, subtree: true, attributes: true,
      attributeFilter: ['type', 'style', 'class', 'hidden', 'disabled', 'open', 'action', 'formaction', 'form']});
    for (const type of ['load', 'resize', 'scroll', 'transitionend', 'animationend', 'pointerdown', 'keydown'])
      window.addEventListener(type, lookSoon, true);
    lookForForms();
  };
  if (readyState.call(document) === 'loading') window.addEventListener('DOMContentLoaded', watchForms, {once: true});
  else watchForms();

  // Whether the page that came after a sent form still asks for a password:
  // told once it has settled, as a page built by script shows its form late.
  const tellPage = () => setTimeout(() => report({kind: 'page', passwords: passwordFields(document).length}), 300);
  if (readyState.call(document) === 'complete') tellPage();
  else window.addEventListener('load', tellPage, {once: true});
}
