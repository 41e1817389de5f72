'use strict';
// normalize() and withClient(): the only judgement the page makes on an
// address before the native side sees it.

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, closeAll } = require('./harness.js');

test.after(closeAll);

test('normalize trims, adds https:// when no http(s) scheme is given and drops end slashes', () => {
    const { window } = loadPage();
    const cases = [
        ['  mail.example.ru/  ', 'https://mail.example.ru'],
        ['mail.example.ru/owa/app///', 'https://mail.example.ru/owa/app'],
        ['\t\nmail.example.ru:8443\r\n', 'https://mail.example.ru:8443'],
        // JavaScript's trim: every Unicode space and the byte-order mark.
        ['\uFEFF\u00A0\u2003mail.example.ru\u3000\u2028', 'https://mail.example.ru'],
        // An http or https scheme in any case is kept as typed.
        ['HTTPS://Mail.Example.ru/', 'HTTPS://Mail.Example.ru'],
        ['HtTp://127.0.0.1:8080', 'HtTp://127.0.0.1:8080'],
        ['http://mail.example.ru', 'http://mail.example.ru'],
        // Anything else is not a scheme to the page; the native side judges it.
        ['ftp://files.example.ru', 'https://ftp://files.example.ru'],
        ['http:/mail.example.ru', 'https://http:/mail.example.ru'],
        ['httpsmail.example.ru', 'https://httpsmail.example.ru'],
        // Only slashes at the very end go.
        ['mail.example.ru/?next=/a/', 'https://mail.example.ru/?next=/a'],
        ['mail.example.ru/#/', 'https://mail.example.ru/#'],
        ['', 'https:'],
        ['   \t  ', 'https:'],
        ['https://', 'https:'],
    ];
    for (const [input, expected] of cases) {
        assert.equal(window.normalize(input), expected, JSON.stringify(input));
    }
});

test('withClient appends client=desktop after "?" or, when the url holds a "?" anywhere, after "&"', () => {
    const { window } = loadPage();
    const cases = [
        ['https://mail.example.ru', 'https://mail.example.ru?client=desktop'],
        ['https://mail.example.ru/owa', 'https://mail.example.ru/owa?client=desktop'],
        ['https://mail.example.ru/?lang=ru', 'https://mail.example.ru/?lang=ru&client=desktop'],
        ['https://mail.example.ru?', 'https://mail.example.ru?&client=desktop'],
        // Fragments and an existing client parameter are not looked at.
        ['https://mail.example.ru/#inbox', 'https://mail.example.ru/#inbox?client=desktop'],
        ['https://mail.example.ru/#a?b', 'https://mail.example.ru/#a?b&client=desktop'],
        ['https://mail.example.ru/?client=web', 'https://mail.example.ru/?client=web&client=desktop'],
    ];
    for (const [url, expected] of cases) {
        assert.equal(window.withClient(url), expected, url);
    }
});
