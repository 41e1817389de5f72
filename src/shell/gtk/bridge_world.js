// Runs in the shell's isolated script world of built-in-origin pages only:
// passes each call's text from the page's world to the native handler and its
// reply back. The native side answers every text and decides on its own facts
// whether the call may run.
(() => {
    'use strict';
    const handler = window.webkit.messageHandlers.shell;

    document.addEventListener('__shell_request__', (event) => {
        const text = event.detail;
        if (typeof text !== 'string') return;
        handler.postMessage(text).then((reply) => {
            document.dispatchEvent(new CustomEvent('__shell_response__', { detail: reply }));
        });
    });
})();
