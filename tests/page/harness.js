'use strict';
// Loads the connection page into jsdom as the shell serves it: the real
// index.html, with the real app.js run as a classic script at the end of the
// body while the document is still loading, a fake shell API object that
// records every call, and a record of every navigation the page asks for.

const fs = require('node:fs');
const path = require('node:path');

let jsdom;
try {
    jsdom = require('jsdom');
} catch (error) {
    // Only jsdom itself missing earns the hint; anything else (a dependency
    // that fails to load on this Node.js, say) is shown as it is.
    if (error.code === 'MODULE_NOT_FOUND' && error.message.includes("'jsdom'")) {
        throw new Error('jsdom is not installed: run `npm ci` in the repository root (scripts/test does)', { cause: error });
    }
    throw error;
}
const { JSDOM, VirtualConsole } = jsdom;
// jsdom does not navigate; its Location implementation object is where a
// replace() or assign() call can be seen.
const idlUtils = require('jsdom/lib/jsdom/living/generated/utils.js');

const ROOT = path.join(__dirname, '..', '..');
const UI = path.join(ROOT, 'ui');
const PAGE_URL = 'app://localhost/index.html';
const SCRIPT_TAG = '<script src="app.js"></script>';

const pageHtml = fs.readFileSync(path.join(UI, 'index.html'), 'utf8');
const appJs = fs.readFileSync(path.join(UI, 'app.js'), 'utf8');
if (pageHtml.split(SCRIPT_TAG).length !== 2) {
    throw new Error(`ui/index.html must load the script exactly once as ${SCRIPT_TAG}`);
}

function deferred() {
    let resolve;
    let reject;
    const promise = new Promise((res, rej) => {
        resolve = res;
        reject = rej;
    });
    return { promise, resolve, reject };
}

const defaultHandlers = {
    remember_shell_url: () => null,
    get_server: () => null,
    save_server: (args) => args.url,
    reset_server: () => null,
};

// The shell's API object: `invoke(name, args)` answers from `handlers`, each
// a function of the arguments returning a value or a promise; a handler
// that throws rejects the call with what it threw.
function fakeShell(handlers = {}) {
    const all = { ...defaultHandlers, ...handlers };
    const calls = [];
    return {
        calls,
        names: () => calls.map((call) => call.name),
        invoke(name, args) {
            // Arguments travel to the shell as JSON; recording that form also
            // keeps them comparable outside the page's realm.
            const sent = args === undefined ? undefined : JSON.parse(JSON.stringify(args));
            calls.push({ name, args: sent, argc: arguments.length });
            const handler = all[name];
            return new Promise((resolve) => {
                if (!handler) {
                    throw `unknown command ${name}`;
                }
                resolve(handler(args));
            });
        },
    };
}

const open = new Set();

// Options: query (appended to the page address), handlers (for the fake
// shell), shellObject (put in place of the fake shell, `undefined` for none:
// pass the key to use it), scriptAfterLoad (run app.js only once the
// document has finished loading).
function loadPage(options = {}) {
    const shell = fakeShell(options.handlers);
    const warnings = [];
    const errors = [];
    const navigations = [];
    const virtualConsole = new VirtualConsole();
    virtualConsole.on('warn', (...args) => warnings.push(args));
    virtualConsole.on('error', (...args) => errors.push(args));
    virtualConsole.on('jsdomError', (error) => errors.push([error.message]));

    const html = options.scriptAfterLoad
        ? pageHtml.replace(SCRIPT_TAG, '')
        : pageHtml.replace(SCRIPT_TAG, () => `<script>${appJs}</script>`);
    const url = PAGE_URL + (options.query || '');

    const dom = new JSDOM(html, {
        url,
        runScripts: 'dangerously',
        virtualConsole,
        beforeParse(window) {
            window.__SHELL__ = 'shellObject' in options ? options.shellObject : shell;
            const location = idlUtils.implForWrapper(window.location);
            location.replace = (target) => navigations.push({ how: 'replace', url: target });
            location.assign = (target) => navigations.push({ how: 'assign', url: target });
            const href = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(location), 'href');
            Object.defineProperty(location, 'href', {
                get: href.get,
                set: (target) => navigations.push({ how: 'href', url: target }),
            });
        },
    });
    open.add(dom);

    const { window } = dom;
    const { document } = window;
    const page = {
        dom,
        window,
        document,
        shell,
        warnings,
        errors,
        navigations,
        form: document.getElementById('serverForm'),
        input: document.getElementById('serverUrl'),
        button: document.getElementById('connectBtn'),
        resetButton: document.getElementById('resetBtn'),
        statusEl: document.getElementById('status'),
        // What the state table describes, in one comparable value.
        state() {
            return {
                status: page.statusEl.textContent,
                statusClass: page.statusEl.className,
                formHidden: page.form.hidden,
                resetHidden: page.resetButton.hidden,
                buttonDisabled: page.button.disabled,
                input: page.input.value,
            };
        },
        focused: () => document.activeElement === page.input,
        runScript() {
            const script = document.createElement('script');
            script.textContent = appJs;
            document.body.appendChild(script);
        },
        submit() {
            const event = new window.Event('submit', { bubbles: true, cancelable: true });
            page.form.dispatchEvent(event);
            return event;
        },
        type(text) {
            page.input.value = text;
        },
        clickReset: () => page.resetButton.click(),
    };
    return page;
}

// Lets every answered call and the page's reaction to it run.
function settle() {
    return new Promise((resolve) => setImmediate(resolve));
}

function closeAll() {
    for (const dom of open) {
        dom.window.close();
    }
    open.clear();
}

module.exports = { ROOT, UI, PAGE_URL, deferred, loadPage, settle, closeAll };
