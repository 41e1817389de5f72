// Gives pages of the built-in origin the shell's call function,
// window.__SHELL__.invoke(name, args) -> Promise. The native message handler
// lives in an isolated script world that page script cannot see; this side
// only hands JSON strings to it and back through DOM events.
(() => {
    'use strict';
    const REQUEST = '__shell_request__';
    const RESPONSE = '__shell_response__';
    // Taken before any page script runs, so a page cannot reroute its own calls.
    const dispatch = EventTarget.prototype.dispatchEvent;
    const listen = EventTarget.prototype.addEventListener;
    const pending = new Map();
    let nextId = 1;

    listen.call(document, RESPONSE, (event) => {
        if (typeof event.detail !== 'string') return;
        let message;
        try {
            message = JSON.parse(event.detail);
        } catch (_) {
            return;
        }
        const call = pending.get(message.id);
        if (!call) return;
        pending.delete(message.id);
        if (message.ok) call.resolve(message.value);
        else call.reject(String(message.error));
    });

    function invoke(name, args) {
        return new Promise((resolve, reject) => {
            const id = nextId++;
            let text;
            try {
                text = JSON.stringify({ id, name: String(name), args: args === undefined ? {} : args });
            } catch (error) {
                reject(String(error));
                return;
            }
            pending.set(id, { resolve, reject });
            dispatch.call(document, new CustomEvent(REQUEST, { detail: text }));
        });
    }

    Object.defineProperty(window, '__SHELL__', {
        value: Object.freeze({ invoke }),
        enumerable: false,
        configurable: false,
        writable: false,
    });
})();
