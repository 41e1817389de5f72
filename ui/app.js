// The connection page: tells the shell where the page lives, asks for the
// saved server address, and either moves the window on to that server or
// asks the user for an address. Every rule about addresses lives on the
// native side; its messages are shown here unchanged.
'use strict';

// The shell puts its API object into every page of its own origin only, so
// a page opened anywhere else has no bridge and must not pretend to work.
const invoke = window.__SHELL__ && typeof window.__SHELL__.invoke === 'function'
    ? window.__SHELL__.invoke.bind(window.__SHELL__)
    : null;

const form = document.getElementById('serverForm');
const input = document.getElementById('serverUrl');
const button = document.getElementById('connectBtn');
const resetButton = document.getElementById('resetBtn');
const statusEl = document.getElementById('status');

// Messages come from the native side and may hold anything, so they are
// always set as text.
function setStatus(message, kind) {
    statusEl.textContent = message;
    statusEl.className = kind ? 'status ' + kind : 'status';
}

function withClient(url) {
    return url + (url.includes('?') ? '&' : '?') + 'client=desktop';
}

// Only a light tidying; whether the result is a usable address is for the
// native side to say.
function normalize(value) {
    let url = value.trim();
    if (!/^https?:\/\//i.test(url)) {
        url = 'https://' + url;
    }
    return url.replace(/\/+$/, '');
}

// The page's own address without the query, so that coming back in setup
// mode reports the same address as a plain start.
function pageAddress() {
    const href = window.location.href;
    const query = href.indexOf('?');
    return query === -1 ? href : href.slice(0, query);
}

function moveTo(address) {
    window.location.replace(withClient(address));
}

function showForm() {
    form.hidden = false;
    // Let the shown form be laid out before the caret lands in the field.
    setTimeout(() => input.focus(), 60);
}

async function rememberShell() {
    if (!invoke) {
        return;
    }
    try {
        await invoke('remember_shell_url', { url: pageAddress() });
    } catch (error) {
        console.warn('shell url:', error);
    }
}

async function boot() {
    if (!invoke) {
        setStatus('Откройте приложение velmora: встроенный интерфейс не загрузился.', 'error');
        return;
    }

    // The menu needs the page address before anything else can happen.
    await rememberShell();
    const params = new URLSearchParams(window.location.search);
    const setupMode = params.has('setup');
    // The app brings the page back this way when the server's page took its
    // window down twice in a row.
    const crashed = setupMode && params.get('reason') === 'crash';
    const crashText = 'Страница сервера дважды подряд завершилась сбоем, поэтому открыты настройки. ' +
        'Проверьте адрес или попробуйте ещё раз позже.';

    let saved = null;
    try {
        saved = await invoke('get_server');
    } catch (error) {
        console.warn(error);
    }

    if (typeof saved === 'string' && saved !== '') {
        input.value = saved;
        resetButton.hidden = false;
        if (!setupMode) {
            setStatus(`Подключаемся к ${saved}…`, 'ok');
            moveTo(saved);
            return;
        }
        if (crashed) {
            setStatus(crashText, 'error');
        } else {
            setStatus(`Сохранённый сервер: ${saved}. Можно указать другой адрес.`, 'ok');
        }
    } else if (crashed) {
        setStatus(crashText, 'error');
    } else {
        setStatus('Введите адрес сервера, чтобы начать.');
    }
    showForm();
}

form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!invoke) {
        return;
    }
    // A disabled submit button also stops Enter, so only one save runs.
    button.disabled = true;
    setStatus('Сохраняем адрес…');
    try {
        const saved = await invoke('save_server', { url: normalize(input.value) });
        input.value = saved;
        resetButton.hidden = false;
        setStatus(`Готово. Подключаемся к ${saved}…`, 'ok');
        moveTo(saved);
    } catch (error) {
        setStatus(String(error), 'error');
    } finally {
        button.disabled = false;
    }
});

resetButton.addEventListener('click', async () => {
    if (!invoke) {
        return;
    }
    try {
        await invoke('reset_server');
    } catch (error) {
        setStatus(String(error), 'error');
        return;
    }
    input.value = '';
    resetButton.hidden = true;
    setStatus('Сохранённый адрес удалён. Укажите новый сервер.');
    input.focus();
});

if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', boot);
} else {
    boot();
}
