// A minimal single-threaded WebSocket relay of the same message set (npm "ws"): the baseline that
// bench/signaling_load measures peraview-server against. It keeps nothing on disk and checks only
// what routing needs. Prints "listening on ws://127.0.0.1:<port>/v1/ws".
'use strict';
const crypto = require('crypto');
const { WebSocketServer } = require('ws');

const port = Number(process.argv[2] || 0);
const wss = new WebSocketServer({ host: '127.0.0.1', port, path: '/v1/ws', perMessageDeflate: false });
const online = new Map();    // device ID -> socket
const requests = new Map();  // req -> { controller, host }
let nextId = 100000000;

wss.on('connection', (ws) => {
  ws.on('message', (data) => {
    let m;
    try { m = JSON.parse(data); } catch { return; }
    switch (m.t) {
      case 'register': {
        ws.pvId = String(nextId++);
        ws.pubkey = m.pubkey;
        online.set(ws.pvId, ws);
        ws.send(JSON.stringify({ t: 'registered', pv_id: ws.pvId, device_token: crypto.randomBytes(32).toString('base64url'),
          expires_at: new Date(Date.now() + 86400000).toISOString(), ice: { ice_servers: [] }, linked: false, trusted: false,
          trusted_reason: 'account_required' }));
        break;
      }
      case 'ping': ws.send(JSON.stringify({ t: 'pong', ts: Date.now() })); break;
      case 'connect': {
        const host = online.get(m.host_id);
        if (!host) { ws.send(JSON.stringify({ t: 'error', code: 'host_offline', message: 'offline', req: m.req })); break; }
        requests.set(m.req, { controller: ws.pvId, host: m.host_id });
        host.send(JSON.stringify({ t: 'incoming', req: m.req, from: { ...m.from, pv_id: ws.pvId, pubkey: ws.pubkey },
          rights: m.rights, auth: m.auth, expires_in: 60 }));
        break;
      }
      case 'answer': {
        const r = requests.get(m.req);
        if (!r || r.host !== ws.pvId) break;
        if (!m.accepted) requests.delete(m.req);
        const controller = online.get(r.controller);
        if (controller) controller.send(JSON.stringify({ ...m, host_pubkey: m.accepted ? ws.pubkey : undefined }));
        break;
      }
      case 'sdp': case 'ice': case 'bye': {
        const r = requests.get(m.req);
        if (!r) break;
        const to = online.get(m.to);
        if (to) to.send(data.toString());
        if (m.t === 'bye') requests.delete(m.req);
        break;
      }
    }
  });
  ws.on('close', () => { if (ws.pvId && online.get(ws.pvId) === ws) online.delete(ws.pvId); });
});
wss.on('listening', () => console.log(`listening on ws://127.0.0.1:${wss.address().port}/v1/ws`));
