// Runs in the shell's isolated script world of built-in-origin pages only:
// passes each call from the page's world to the native handler and the answer
// back. The native side decides on its own facts whether the call may run.
(() => {
    'use strict';
    const handler = window.webkit.messageHandlers.shell;

    function respond(text) {
        document.dispatchEvent(new CustomEvent('__shell_response__', { detail: text }));
    }

    document.addEventListener('__shell_request__', (event) => {
        const text = event.detail;
        if (typeof text !== 'string') return;
        let id;
        try {
            id = JSON.parse(text).id;
        } catch (_) {
            return;
        }
        // The native side answers every call it can read; anything else (text
        // its JSON reader refuses, such as a lone surrogate) is still answered,
        // so that no call of the page waits forever.
        const unreadable = JSON.stringify({ id, ok: false, error: 'invalid call: the arguments are not valid JSON text' });
        handler.postMessage(text).then((reply) => respond(typeof reply === 'string' ? reply : unreadable), (error) => {
            respond(JSON.stringify({ id, ok: false, error: String((error && error.message) || error) }));
        });
    });
})();
