'use strict';
// The page's states and transitions, driven through a fake shell API object.

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, settle, deferred, closeAll, PAGE_URL } = require('./harness.js');

test.afterEach(closeAll);

const SAVED = 'https://mail.example.ru';
const ASKING = 'Введите адрес сервера, чтобы начать.';
const NO_BRIDGE = 'Откройте приложение velmora: встроенный интерфейс не загрузился.';

// The state table: what each state shows.
const asking = {
    status: ASKING, statusClass: 'status', formHidden: false, resetHidden: true,
    buttonDisabled: false, input: '',
};
const changing = (address) => ({
    status: `Сохранённый сервер: ${address}. Можно указать другой адрес.`, statusClass: 'status ok',
    formHidden: false, resetHidden: false, buttonDisabled: false, input: address,
});

function enableFakeTimers(t) {
    // Node.js before 20.11 (Debian 12 has 18) takes the list of timers
    // itself; later versions take it in an options object.
    try {
        t.mock.timers.enable({ apis: ['setTimeout'] });
    } catch (error) {
        if (error.code !== 'ERR_INVALID_ARG_TYPE') throw error;
        t.mock.timers.enable(['setTimeout']);
    }
}

async function startedPage(t, options) {
    enableFakeTimers(t);
    const page = loadPage(options);
    await settle();
    return page;
}

test('checking: until the start sequence ends the page shows its load state and no form', async () => {
    const remembered = deferred();
    const page = loadPage({ handlers: { remember_shell_url: () => remembered.promise } });
    await settle();
    assert.deepEqual(page.state(), {
        status: 'Проверяем сохранённое подключение…', statusClass: 'status', formHidden: true,
        resetHidden: true, buttonDisabled: false, input: '',
    });
    assert.deepEqual(page.shell.names(), ['remember_shell_url']);
});

test('start order: remember_shell_url is answered before get_server is sent', async (t) => {
    for (const outcome of ['resolve', 'reject']) {
        await t.test(outcome, async () => {
            const remembered = deferred();
            const page = loadPage({
                query: '?setup=1',
                handlers: { remember_shell_url: () => remembered.promise },
            });
            // The script runs while the document loads and starts on DOMContentLoaded.
            assert.deepEqual(page.shell.calls, []);
            await settle();
            assert.deepEqual(page.shell.calls, [
                { name: 'remember_shell_url', args: { url: PAGE_URL }, argc: 2 },
            ]);
            await settle();
            assert.deepEqual(page.shell.names(), ['remember_shell_url']);

            if (outcome === 'resolve') {
                remembered.resolve(null);
            } else {
                remembered.reject('нет доступа');
            }
            await settle();
            assert.deepEqual(page.shell.calls.slice(1), [{ name: 'get_server', args: undefined, argc: 1 }]);
            assert.deepEqual(page.warnings, outcome === 'resolve' ? [] : [['shell url:', 'нет доступа']]);
            assert.deepEqual(page.state(), asking);
        });
    }
});

test('the page reports its own address cut before the first "?"', async (t) => {
    for (const [query, expected] of [['', PAGE_URL], ['?setup=1', PAGE_URL], ['?setup=1&x=?', PAGE_URL]]) {
        await t.test(query || 'no query', async () => {
            const page = loadPage({ query });
            await settle();
            assert.deepEqual(page.shell.calls[0].args, { url: expected });
        });
    }
});

test('no bridge: error status, no form, nothing sent, handlers do nothing', async (t) => {
    const variants = [
        ['no API object', {}],
        ['API object without invoke', { shellObject: { call() {} } }],
        ['invoke that is not a function', { shellObject: { invoke: 'invoke' } }],
    ];
    for (const [name, options] of variants) {
        await t.test(name, async () => {
            const page = loadPage({ ...('shellObject' in options ? options : { shellObject: undefined }) });
            await settle();
            const expected = {
                status: NO_BRIDGE, statusClass: 'status error', formHidden: true, resetHidden: true,
                buttonDisabled: false, input: '',
            };
            assert.deepEqual(page.state(), expected);

            // The bridge is looked up once at start: one that turns up later is not used.
            const late = { calls: [], invoke(...args) { this.calls.push(args); return Promise.resolve(null); } };
            page.window.__SHELL__ = late;
            page.type('mail.example.ru');
            const event = page.submit();
            page.clickReset();
            await settle();
            assert.equal(event.defaultPrevented, true);
            assert.deepEqual(late.calls, []);
            assert.deepEqual({ ...page.state(), input: '' }, expected);
            assert.deepEqual(page.navigations, []);
            assert.deepEqual(page.errors, []);
        });
    }
});

test('moving on: a saved address outside setup mode replaces the location at once', async (t) => {
    const cases = [
        [SAVED, `${SAVED}?client=desktop`],
        // Only a hand-edited settings file can hold a query.
        [`${SAVED}/?lang=ru`, `${SAVED}/?lang=ru&client=desktop`],
    ];
    for (const [saved, target] of cases) {
        await t.test(saved, async (t) => {
            const page = await startedPage(t, { handlers: { get_server: () => saved } });
            assert.deepEqual(page.state(), {
                status: `Подключаемся к ${saved}…`, statusClass: 'status ok', formHidden: true,
                resetHidden: false, buttonDisabled: false, input: saved,
            });
            assert.deepEqual(page.navigations, [{ how: 'replace', url: target }]);
            t.mock.timers.tick(1000);
            assert.equal(page.focused(), false);
        });
    }
});

test('asking: no saved address shows the empty form and focuses the input after 60 ms', async (t) => {
    const cases = [
        ['null', { handlers: { get_server: () => null } }, []],
        ['empty string', { handlers: { get_server: () => '' } }, []],
        ['get_server rejected', { handlers: { get_server: () => { throw 'чтение не удалось'; } } },
            [['чтение не удалось']]],
        ['setup mode with nothing saved', { query: '?setup=1' }, []],
    ];
    for (const [name, options, warnings] of cases) {
        await t.test(name, async (t) => {
            const page = await startedPage(t, options);
            assert.deepEqual(page.state(), asking);
            assert.deepEqual(page.warnings, warnings);
            assert.deepEqual(page.navigations, []);
            t.mock.timers.tick(59);
            assert.equal(page.focused(), false);
            t.mock.timers.tick(1);
            assert.equal(page.focused(), true);
        });
    }
});

test('changing: a saved address in setup mode fills the form, offers the reset and stays', async (t) => {
    for (const query of ['?setup=1', '?setup', '?setup=', '?lang=ru&setup=0']) {
        await t.test(query, async (t) => {
            const page = await startedPage(t, { query, handlers: { get_server: () => SAVED } });
            assert.deepEqual(page.state(), changing(SAVED));
            assert.deepEqual(page.navigations, []);
            assert.deepEqual(page.shell.calls[0].args, { url: PAGE_URL });
            t.mock.timers.tick(59);
            assert.equal(page.focused(), false);
            t.mock.timers.tick(1);
            assert.equal(page.focused(), true);
        });
    }
});

test('back after two crashes: setup mode says why, with or without a saved address', async (t) => {
    const why = 'Страница сервера дважды подряд завершилась сбоем, поэтому открыты настройки. ' +
        'Проверьте адрес или попробуйте ещё раз позже.';
    for (const saved of [SAVED, null]) {
        await t.test(String(saved), async (t) => {
            const page = await startedPage(t, { query: '?setup=1&reason=crash', handlers: { get_server: () => saved } });
            assert.equal(page.state().status, why);
            assert.equal(page.state().statusClass, 'status error');
            assert.equal(page.state().formHidden, false);
            assert.deepEqual(page.navigations, []);
        });
    }
    // Outside setup mode the word means nothing: the page moves on.
    const page = await startedPage(t, { query: '?reason=crash', handlers: { get_server: () => SAVED } });
    assert.equal(page.navigations.length, 1);
});

test('saving then connecting: the normalised input is sent and the returned address is used', async (t) => {
    const saved = deferred();
    const page = await startedPage(t, { handlers: { save_server: () => saved.promise } });
    page.type('  Mail.Example.ru/owa/ ');
    const event = page.submit();
    assert.equal(event.defaultPrevented, true);
    assert.deepEqual(page.state(), {
        status: 'Сохраняем адрес…', statusClass: 'status', formHidden: false, resetHidden: true,
        buttonDisabled: true, input: '  Mail.Example.ru/owa/ ',
    });
    assert.deepEqual(page.shell.calls.at(-1),
        { name: 'save_server', args: { url: 'https://Mail.Example.ru/owa' }, argc: 2 });

    saved.resolve('https://mail.example.ru/owa');
    await settle();
    assert.deepEqual(page.state(), {
        status: 'Готово. Подключаемся к https://mail.example.ru/owa…', statusClass: 'status ok',
        formHidden: false, resetHidden: false, buttonDisabled: false, input: 'https://mail.example.ru/owa',
    });
    assert.deepEqual(page.navigations, [{ how: 'replace', url: 'https://mail.example.ru/owa?client=desktop' }]);
    assert.deepEqual(page.errors, []);
});

test('save failed: the error text in the error colour, the typed text kept, the button enabled', async (t) => {
    const cases = [
        ['native message', 'Некорректный адрес. Пример: https://mail.company.ru',
            'Некорректный адрес. Пример: https://mail.company.ru'],
        ['markup stays text', '<b>нет</b><img src=x onerror="window.hit=1">',
            '<b>нет</b><img src=x onerror="window.hit=1">'],
        ['not a string', new Error('сбой моста'), 'Error: сбой моста'],
    ];
    for (const [name, rejection, shown] of cases) {
        await t.test(name, async (t) => {
            const page = await startedPage(t, { handlers: { save_server: () => Promise.reject(rejection) } });
            page.type(' mail.example.ru/ ');
            page.submit();
            await settle();
            assert.deepEqual(page.state(), {
                status: shown, statusClass: 'status error', formHidden: false, resetHidden: true,
                buttonDisabled: false, input: ' mail.example.ru/ ',
            });
            assert.equal(page.statusEl.children.length, 0);
            assert.equal(page.window.hit, undefined);
            assert.deepEqual(page.navigations, []);
        });
    }
});

test('an empty input is sent as "https:" and the native message is shown', async (t) => {
    const message = 'Некорректный адрес. Пример: https://mail.company.ru';
    const page = await startedPage(t, {
        handlers: { save_server: ({ url }) => (url === 'https:' ? Promise.reject(message) : url) },
    });
    page.type('   ');
    page.submit();
    await settle();
    assert.deepEqual(page.shell.calls.at(-1).args, { url: 'https:' });
    assert.equal(page.statusEl.textContent, message);
});

test('forgotten and reset failed: the reset button forgets the address or reports why not', async (t) => {
    const reset = deferred();
    let answer = () => reset.promise;
    const page = await startedPage(t, {
        query: '?setup=1',
        handlers: { get_server: () => SAVED, reset_server: (...args) => answer(...args) },
    });
    t.mock.timers.tick(60);

    // reset failed: nothing but the status line changes.
    answer = () => Promise.reject('Не удалось удалить настройки: нет доступа');
    page.clickReset();
    await settle();
    assert.deepEqual(page.state(), {
        ...changing(SAVED), status: 'Не удалось удалить настройки: нет доступа', statusClass: 'status error',
    });

    // forgotten; the reset button is not disabled while the call runs.
    answer = () => reset.promise;
    page.input.blur();
    page.clickReset();
    assert.equal(page.resetButton.disabled, false);
    assert.deepEqual(page.shell.calls.at(-1), { name: 'reset_server', args: undefined, argc: 1 });
    reset.resolve(null);
    await settle();
    assert.deepEqual(page.state(), {
        status: 'Сохранённый адрес удалён. Укажите новый сервер.', statusClass: 'status', formHidden: false,
        resetHidden: true, buttonDisabled: false, input: '',
    });
    assert.equal(page.focused(), true, 'focused at once, without waiting');

    // From forgotten the user can save again.
    page.type('mail2.example.ru');
    page.submit();
    await settle();
    assert.equal(page.statusEl.textContent, 'Готово. Подключаемся к https://mail2.example.ru…');
    assert.deepEqual(page.shell.names(),
        ['remember_shell_url', 'get_server', 'reset_server', 'reset_server', 'save_server']);
    assert.deepEqual(page.navigations, [{ how: 'replace', url: 'https://mail2.example.ru?client=desktop' }]);
});

test('after a failed save the user can try again; the kind is cleared while saving', async (t) => {
    let answer = () => Promise.reject('В адресе нет имени сервера');
    const page = await startedPage(t, { handlers: { save_server: (args) => answer(args) } });
    page.type('http://');
    page.submit();
    await settle();
    assert.equal(page.statusEl.className, 'status error');

    const saved = deferred();
    answer = () => saved.promise;
    page.type('mail.example.ru');
    page.submit();
    assert.equal(page.statusEl.className, 'status');
    assert.equal(page.statusEl.textContent, 'Сохраняем адрес…');
    assert.equal(page.button.disabled, true);
    saved.resolve(SAVED);
    await settle();
    assert.equal(page.statusEl.className, 'status ok');
    assert.equal(page.button.disabled, false);
    assert.deepEqual(page.navigations, [{ how: 'replace', url: `${SAVED}?client=desktop` }]);
});

test('the connect button submits through the form without reloading the page', async (t) => {
    const page = await startedPage(t, {});
    page.type('mail.example.ru');
    page.button.click();
    await settle();
    assert.deepEqual(page.shell.names().at(-1), 'save_server');
    assert.deepEqual(page.errors, [], 'no native form submission was attempted');
});

test('a script that runs after the document has loaded starts at once', async () => {
    const page = loadPage({ scriptAfterLoad: true });
    await settle();
    assert.equal(page.document.readyState, 'complete');
    page.runScript();
    assert.deepEqual(page.shell.names(), ['remember_shell_url']);
    await settle();
    assert.equal(page.statusEl.textContent, ASKING);
});
