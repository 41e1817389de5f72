'use strict';
// The page's markup: every id, class, attribute and text that the script,
// the style sheet and the user rely on, and the example server address that
// the page shares with the native address rules.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, UI } = require('./harness.js');
const { JSDOM } = require('jsdom');

const html = fs.readFileSync(path.join(UI, 'index.html'), 'utf8');
const { document } = new JSDOM(html).window;

// One line per element: tag, attributes in document order, then its own
// texts (whitespace-only text between elements left out), indented by depth.
function outline(element, depth = 0) {
    const attrs = [...element.attributes].map((a) => (a.value === '' ? a.name : `${a.name}=${a.value}`));
    const texts = [...element.childNodes]
        .filter((n) => n.nodeType === n.TEXT_NODE && n.data.trim() !== '')
        .map((n) => JSON.stringify(n.data));
    const line = '  '.repeat(depth) + [element.localName, ...attrs, ...texts].join(' ');
    return [line, ...[...element.children].flatMap((child) => outline(child, depth + 1))];
}

test('the document, its head and its root attributes', () => {
    assert.match(html, /^<!doctype html>\n/i);
    assert.equal(document.doctype.name, 'html');
    assert.deepEqual(outline(document.documentElement).slice(0, 7), [
        'html lang=ru data-theme=dark',
        '  head',
        '    meta charset=utf-8',
        '    meta name=viewport content=width=device-width, initial-scale=1, viewport-fit=cover',
        '    meta name=color-scheme content=dark',
        '    title "velmora — подключение к серверу"',
        '    link rel=stylesheet href=style.css',
    ]);
    assert.equal(document.head.children.length, 5);
});

test('the body: the column, the form and a classic script at the end', () => {
    assert.deepEqual(outline(document.body), [
        'body',
        '  main class=shell',
        '    header class=brand',
        '      img src=logo.png alt=velmora width=36 height=36',
        '      span "velmora"',
        '      span class=brand-tag "desktop"',
        '    section class=card aria-labelledby=title',
        '      div class=eyebrow "Корпоративный сервер"',
        '      h1 id=title "Подключение"',
        '      p class=lead "Введите адрес сервера velmora вашей компании. Он выдаётся администратором вместе с учётной записью."',
        '      form id=serverForm hidden',
        '        label for=serverUrl "Адрес сервера"',
        '        input id=serverUrl name=serverUrl type=text inputmode=url autocomplete=url autocapitalize=off spellcheck=false placeholder=https://mail.company.ru',
        '        p class=hint "Для боевого сервера — " ". Для локального теста — " "."',
        '          code "https://…"',
        '          code "http://127.0.0.1:8080"',
        '        button id=connectBtn class=primary type=submit "Подключиться"',
        '        button id=resetBtn class=link type=button hidden "Сбросить сохранённый адрес"',
        '      div id=status class=status role=status aria-live=polite "Проверяем сохранённое подключение…"',
        '    footer "velmora desktop · GTK 3 и WebKitGTK · данные остаются внутри компании"',
        '  script src=app.js',
    ]);
    // The hint's pieces in order, around the two code elements.
    assert.equal(document.querySelector('.hint').textContent,
        'Для боевого сервера — https://…. Для локального теста — http://127.0.0.1:8080.');
});

test('no inline script, style or event handler', () => {
    for (const script of document.querySelectorAll('script')) {
        assert.equal(script.textContent, '');
    }
    assert.equal(document.querySelectorAll('style, [style]').length, 0);
    for (const element of document.querySelectorAll('*')) {
        for (const { name } of element.attributes) {
            assert.doesNotMatch(name, /^on/i, `${element.localName} ${name}`);
        }
    }
});

test('the placeholder is the example server address of the native address rules', () => {
    const header = fs.readFileSync(path.join(ROOT, 'src', 'app', 'server_url.h'), 'utf8');
    const found = header.match(/\bkExampleServerUrl\s*=\s*"([^"\\]*)"\s*;/);
    assert.ok(found, 'src/app/server_url.h defines kExampleServerUrl as a plain string literal');
    assert.equal(document.getElementById('serverUrl').getAttribute('placeholder'), found[1]);
});
