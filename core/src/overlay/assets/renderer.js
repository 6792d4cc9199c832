// Isolated localhost Browser Source. No provider credentials or executable HTML.
// Draws one overlay inside an OBS browser source: the page carries the overlay document in the
// body's data-model attribute (Base64 of its UTF-8 JSON) and an empty #stage; this script draws
// the layers there and keeps them current from the overlay feed at <page path>/ws. Everything
// shown is inserted as text, image or audio sources, never as markup. Nothing is sent on the feed.
(function () {
  'use strict';

  var STYLE =
    '*{box-sizing:border-box}' +
    'body{margin:0;overflow:hidden;background:transparent;font-family:system-ui,sans-serif;color:white}' +
    '#stage{position:relative;transform-origin:top left}' +
    '.layer{position:absolute;overflow:hidden;white-space:pre-wrap;display:flex;align-items:center;' +
    'justify-content:center;border-radius:16px;text-align:center;padding:12px}' +
    '.layer img{width:100%;height:100%;object-fit:contain}' +
    '.bar{height:12px;border-radius:8px;background:#ffffff20;overflow:hidden;width:100%;margin-top:12px}' +
    '.fill{height:100%;transition:width .4s}' +
    '.chat{display:flex;flex-direction:column;justify-content:flex-end;align-items:stretch;gap:12px;text-align:left}' +
    '.chat-message{overflow-wrap:anywhere;flex-shrink:0}' +
    '.chat-message strong{color:inherit}' +
    '.chat-message span{color:#fff}' +
    '.alert-box{display:flex;align-items:center;justify-content:center;flex-direction:column;width:100%;' +
    'height:100%;animation:fade .4s ease}' +
    '.alert-box img{max-height:55%;width:auto}' +
    '.fade{animation:fade .6s ease}' +
    '.slide{animation:slide .6s ease}' +
    '.pulse{animation:pulse 2s ease-in-out infinite}' +
    '@keyframes fade{from{opacity:0}to{opacity:1}}' +
    '@keyframes slide{from{opacity:0;transform:translateY(24px)}to{opacity:1;transform:none}}' +
    '@keyframes pulse{50%{opacity:.6}}';

  var MAX_QUEUE = 50;
  var MAX_SOUNDS = 8;
  var MAX_CHATS = 20;
  var MAX_SEEN = 500;
  var MAX_TIMEOUT = 2147483647; // setTimeout fires at once beyond this

  var sheet = document.createElement('style');
  sheet.textContent = STYLE;
  document.head.appendChild(sheet);

  var stage = document.getElementById('stage');
  var model;
  try {
    model = decodeModel(document.body.getAttribute('data-model'));
  } catch (e) {
    return; // unreadable page: leave it empty and transparent, connect nowhere
  }
  if (!stage || !usable(model)) return;

  var lastEvent = { user: '', message: '', value: 0 };
  var queue = [];
  var current = null;
  var alertTimer = null;
  var socket = null;
  var retryTimer = null;
  var retries = 0;
  var disposed = false;
  var base = location.pathname.replace(/\/$/, '');
  var fitContent = new URLSearchParams(location.search).get('view') === 'content';
  var viewport = { x: 0, y: 0, width: model.width, height: model.height };
  var timers = new Map(); // layer id -> {end, duration}
  var audio = new Set();
  var chats = [];
  var seen = new Set(); // insertion order is the eviction order
  var drawn = []; // {node, el} of every layer on the stage, in drawing order
  var clockInterval = setInterval(clock, 250);

  window.addEventListener('resize', scale);
  window.addEventListener('pagehide', teardown);

  render();
  connect();

  function decodeModel(attr) {
    if (!attr) throw new Error('no model');
    var binary = atob(attr);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return JSON.parse(new TextDecoder('utf-8').decode(bytes));
  }

  // An overlay document has to be an object with a list of layer objects before it can be drawn.
  function usable(m) {
    return !!m && typeof m === 'object' && !Array.isArray(m) && Array.isArray(m.elements) &&
      m.elements.every(function (el) { return !!el && typeof el === 'object'; });
  }

  function str(v) {
    return v === undefined || v === null ? '' : String(v);
  }

  function make(tag, className) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    return node;
  }

  function asset(id) {
    return base + '/assets/' + encodeURIComponent(id);
  }

  function text(template) {
    var value = lastEvent.value === undefined || lastEvent.value === null ? 0 : lastEvent.value;
    return str(template)
      .split('{user}').join(str(lastEvent.user))
      .split('{value}').join(String(value))
      .split('{message}').join(str(lastEvent.message));
  }

  function sound(id, volume) {
    if (!id || disposed || audio.size >= MAX_SOUNDS) return;
    var player = new Audio(asset(id));
    var level = Math.min(1, Math.max(0, Number(volume)));
    player.volume = isNaN(level) ? 1 : level;
    audio.add(player);
    var done = function () { audio.delete(player); };
    player.addEventListener('ended', done);
    player.addEventListener('error', done);
    try {
      var started = player.play();
      if (started && started.catch) started.catch(done);
    } catch (e) {
      done();
    }
  }

  function alertContent(node) {
    node.textContent = '';
    if (!current) return;
    var box = make('div', 'alert-box');
    box.style.color = str(current.color);
    if (current.image_id) {
      var img = make('img');
      img.src = asset(current.image_id);
      img.alt = '';
      box.appendChild(img);
    }
    var strong = make('strong');
    strong.textContent = str(current.text);
    box.appendChild(strong);
    node.appendChild(box);
  }

  function chatLines(goal) {
    var n = Number(goal) || 8;
    return Math.floor(Math.min(MAX_CHATS, Math.max(1, n)));
  }

  function chatContent(node, layer) {
    node.textContent = '';
    chats.slice(-chatLines(layer.goal)).forEach(function (chat) {
      var line = make('div', 'chat-message');
      var who = make('strong');
      who.textContent = str(chat.user) + ': ';
      var message = make('span');
      message.textContent = str(chat.message);
      line.appendChild(who);
      line.appendChild(message);
      node.appendChild(line);
    });
  }

  function dynamic(node, layer) {
    switch (layer.kind) {
      case 'chat':
        chatContent(node, layer);
        break;
      case 'progress': {
        var goal = Number(layer.goal);
        var ratio = goal > 0 ? Number(layer.value) / goal * 100 : 0;
        var block = make('div');
        block.style.width = '100%';
        block.appendChild(document.createTextNode(
          text(layer.text) + ' · ' + str(layer.value) + ' / ' + str(layer.goal)));
        var bar = make('div', 'bar');
        var fill = make('div', 'fill');
        fill.style.background = str(layer.color);
        fill.style.width = (Math.min(100, Math.max(0, ratio)) || 0) + '%';
        bar.appendChild(fill);
        block.appendChild(bar);
        node.textContent = '';
        node.appendChild(block);
        break;
      }
      case 'text':
        node.textContent = text(layer.text);
        break;
      case 'counter':
        node.textContent = text(layer.text) + ' ' + str(layer.value);
        break;
    }
  }

  function scale() {
    var factor = Math.min(window.innerWidth / viewport.width, window.innerHeight / viewport.height);
    stage.style.transform = 'scale(' + factor + ')';
  }

  function pad(n) {
    return n < 10 ? '0' + n : String(n);
  }

  function clock() {
    var now = Date.now();
    var spans = stage.querySelectorAll('[data-timer]');
    for (var i = 0; i < spans.length; i++) {
      var kept = timers.get(spans[i].getAttribute('data-timer'));
      var left = Math.max(0, Math.ceil(((kept ? kept.end : now) - now) / 1000));
      spans[i].textContent = pad(Math.floor(left / 60)) + ':' + pad(left % 60);
    }
  }

  function render() {
    var layers = model.elements;
    stage.textContent = '';
    drawn = [];

    viewport = { x: 0, y: 0, width: model.width, height: model.height };
    if (fitContent && layers.length) {
      var left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
      layers.forEach(function (layer) {
        left = Math.min(left, layer.x);
        top = Math.min(top, layer.y);
        right = Math.max(right, layer.x + layer.width);
        bottom = Math.max(bottom, layer.y + layer.height);
      });
      var x = Math.floor(left), y = Math.floor(top);
      viewport = { x: x, y: y, width: Math.ceil(right) - x, height: Math.ceil(bottom) - y };
    }
    stage.style.width = viewport.width + 'px';
    stage.style.height = viewport.height + 'px';
    scale();

    var ids = new Set(layers.map(function (layer) { return layer.id; }));
    timers.forEach(function (kept, id) { if (!ids.has(id)) timers.delete(id); });

    layers.forEach(function (layer) {
      var node = make('div', 'layer ' + str(layer.animation) + (layer.kind === 'chat' ? ' chat' : ''));
      node.setAttribute('data-layer', str(layer.id));
      var s = node.style;
      s.left = (layer.x - viewport.x) + 'px';
      s.top = (layer.y - viewport.y) + 'px';
      s.width = layer.width + 'px';
      s.height = layer.height + 'px';
      s.color = str(layer.color);
      s.background = layer.kind === 'alert' ? 'transparent' : str(layer.background);
      s.fontSize = layer.font_size + 'px';

      if (layer.kind === 'image' && layer.asset_id) {
        var img = make('img');
        img.src = asset(layer.asset_id);
        img.alt = '';
        node.appendChild(img);
      } else if (layer.kind === 'timer') {
        var kept = timers.get(layer.id);
        if (!kept || kept.duration !== layer.duration_secs) {
          timers.set(layer.id, { end: Date.now() + Number(layer.duration_secs) * 1000, duration: layer.duration_secs });
        }
        var span = make('span');
        span.setAttribute('data-timer', str(layer.id));
        node.appendChild(span);
      } else if (layer.kind === 'alert') {
        alertContent(node);
      } else {
        dynamic(node, layer);
      }
      stage.appendChild(node);
      drawn.push({ node: node, el: layer });
    });
    clock();
  }

  function redrawAlerts() {
    drawn.forEach(function (d) { if (d.el.kind === 'alert') alertContent(d.node); });
  }

  function playNext() {
    if (current || !queue.length || disposed) return;
    current = queue.shift();
    redrawAlerts();
    sound(current.sound_id, current.volume);
    var ms = Math.min(MAX_TIMEOUT, Math.max(0, Number(current.duration_ms) || 0));
    alertTimer = setTimeout(function () {
      alertTimer = null;
      current = null;
      redrawAlerts();
      playNext();
    }, ms);
  }

  function event(ev) {
    if (!ev || typeof ev !== 'object' || seen.has(ev.id)) return;
    seen.add(ev.id);
    if (seen.size > MAX_SEEN) seen.delete(seen.values().next().value);
    lastEvent = ev;
    if (ev.kind === 'chat' && ev.historical !== true) {
      chats.push(ev);
      if (chats.length > MAX_CHATS) chats.shift();
    }
    drawn.forEach(function (d) { dynamic(d.node, d.el); });
  }

  function takeAlert(alert) {
    if (!alert || typeof alert !== 'object' || queue.length >= MAX_QUEUE) return;
    if (!model.elements.some(function (layer) { return layer.kind === 'alert'; })) return;
    queue.push(alert);
    queue.sort(function (a, b) { return (Number(b.priority) || 0) - (Number(a.priority) || 0); });
    playNext();
  }

  // A model that cannot be drawn changes nothing: the stage keeps the current one.
  function takeModel(next) {
    if (!usable(next)) return;
    model = next;
    render();
  }

  function handle(message) {
    switch (message.type) {
      case 'overlay':
        takeModel(message.model);
        break;
      case 'chat.reset':
        chats = [];
        drawn.forEach(function (d) { if (d.el.kind === 'chat') chatContent(d.node, d.el); });
        break;
      case 'event':
        event(message.event);
        break;
      case 'sound':
        sound(message.asset_id, message.volume);
        break;
      case 'alert':
        takeAlert(message.alert);
        break;
    }
  }

  function retryLater() {
    if (disposed) return;
    var delay = Math.min(30000, 1000 * Math.pow(2, Math.min(retries, 5)));
    retries += 1;
    retryTimer = setTimeout(function () {
      retryTimer = null;
      connect();
    }, delay);
  }

  function connect() {
    if (disposed) return;
    var url = (location.protocol === 'https:' ? 'wss' : 'ws') + '://' + location.host + base + '/ws';
    var ws;
    try {
      ws = new WebSocket(url);
    } catch (e) {
      retryLater(); // a socket that cannot even be made counts as a failed attempt
      return;
    }
    socket = ws;
    ws.onopen = function () { retries = 0; };
    ws.onerror = function () { ws.close(); };
    ws.onclose = function () {
      if (socket === ws) socket = null;
      retryLater();
    };
    ws.onmessage = function (frame) {
      if (disposed) return;
      try {
        handle(JSON.parse(frame.data));
      } catch (e) {
        // a frame that cannot be read or handled has no effect; the feed carries on
      }
    };
  }

  function teardown() {
    if (disposed) return;
    disposed = true;
    window.removeEventListener('resize', scale);
    clearInterval(clockInterval);
    clearTimeout(alertTimer);
    clearTimeout(retryTimer);
    alertTimer = null;
    retryTimer = null;
    if (socket) socket.close();
    audio.forEach(function (player) { player.pause(); });
    audio.clear();
  }
})();
