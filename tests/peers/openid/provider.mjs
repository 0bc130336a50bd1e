// Test peer: an independent OpenID provider (the npm package oidc-provider)
// set up the way the browser's identity service is reached, to check the
// sign-in client against an implementation that is not our own.
//
//   node provider.mjs --workdir DIR --host velmorin.example.test --client-id ID --redirect-port 8765 ...
//
// It must run from a folder whose node_modules holds oidc-provider. It binds
// 127.0.0.1 on a free port, makes a certificate authority and a server
// certificate for the host with the openssl tool, serves HTTPS with the
// provider mounted at "/oauth" (issuer "https://{host}:{port}/oauth"), and
// prints one JSON line on standard output:
//     {"status": "ready", "port": ..., "ca_file": ...}
// It runs until its standard input closes.
//
// One public client: PKCE required, redirect addresses
// "http://localhost:{port}/callback" for the given ports, refresh tokens
// issued on every code and rotated on use. The login and consent pages sign
// the account in without asking, or refuse with "access_denied" while the file
// DIR/deny exists. "/api/v1/me/" answers the account record for
// a bearer access token that the provider issued. DIR/requests.jsonl gets a
// line for each authorization request as the provider read it, {kind:
// "authorization", client_id, redirect_uri, scope, code_challenge_method,
// login_hint}, and for each token endpoint call, {kind: "token", grant_type,
// code_verifier, status}.

import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { parseArgs } from 'node:util';

import Provider from 'oidc-provider';

// Standard output carries the ready line alone and is closed after it; the
// package's notices go to standard error.
console.log = console.info = console.error;

const { values: args } = parseArgs({
  options: {
    workdir: { type: 'string' },
    host: { type: 'string' },
    'client-id': { type: 'string' },
    'redirect-port': { type: 'string', multiple: true },
  },
});

const ACCOUNT = {
  sub: 'interop-account-1',
  email: 'ada@interop.test',
  name: 'Ada Interop',
};

function makeCertificates(workdir, host) {
  const file = (name) => path.join(workdir, name);
  const run = (...command) => execFileSync('openssl', command, { stdio: 'pipe' });
  run('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-keyout',
    file('ca.key'), '-out', file('ca.pem'), '-days', '2', '-subj', '/CN=OpenID interop test CA');
  run('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-keyout',
    file('server.key'), '-out', file('server.csr'), '-subj', `/CN=${host}`);
  fs.writeFileSync(file('server.ext'), `subjectAltName=DNS:${host}\n`);
  run('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-out', file('server.pem'), '-days', '2', '-extfile', file('server.ext'));
  return { ca: file('ca.pem'), cert: file('server.pem'), key: file('server.key') };
}

function logRequest(entry) {
  fs.appendFileSync(path.join(args.workdir, 'requests.jsonl'), `${JSON.stringify(entry)}\n`);
}

function answerJson(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function buildProvider(issuer) {
  return new Provider(issuer, {
    clients: [{
      client_id: args['client-id'],
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      redirect_uris: args['redirect-port'].map((port) => `http://localhost:${port}/callback`),
    }],
    cookies: { keys: [randomBytes(32).toString('hex')] },
    claims: { openid: ['sub'], email: ['email'], profile: ['name'] },
    features: { devInteractions: { enabled: false } },
    pkce: { methods: ['S256'], required: () => true },
    interactions: { url: (_ctx, interaction) => `/interaction/${interaction.uid}` },
    // The browser asks for no offline access; its sessions still outlive the access token.
    issueRefreshToken: async (_ctx, client) => client.grantTypeAllowed('refresh_token'),
    async findAccount(_ctx, sub) {
      if (sub !== ACCOUNT.sub) return undefined;
      return { accountId: sub, claims: async () => ({ ...ACCOUNT }) };
    },
  });
}

// Signs the one account in and consents to whatever the client asked for.
async function completeInteraction(provider, req, res) {
  const details = await provider.interactionDetails(req, res);
  const { prompt, params, session } = details;
  if (prompt.name === 'login') {
    const { client_id, redirect_uri, scope, code_challenge_method, login_hint } = params;
    logRequest({ kind: 'authorization', client_id, redirect_uri, scope, code_challenge_method,
      login_hint: login_hint ?? null });
  }
  if (fs.existsSync(path.join(args.workdir, 'deny'))) {
    await provider.interactionFinished(req, res,
      { error: 'access_denied', error_description: 'The account holder said no.' },
      { mergeWithLastSubmission: false });
    return;
  }
  if (prompt.name === 'login') {
    await provider.interactionFinished(req, res, { login: { accountId: ACCOUNT.sub } },
      { mergeWithLastSubmission: false });
    return;
  }
  const grant = details.grantId
    ? await provider.Grant.find(details.grantId)
    : new provider.Grant({ accountId: session.accountId, clientId: params.client_id });
  if (prompt.details.missingOIDCScope) grant.addOIDCScope(prompt.details.missingOIDCScope.join(' '));
  if (prompt.details.missingOIDCClaims) grant.addOIDCClaims(prompt.details.missingOIDCClaims);
  const grantId = await grant.save();
  await provider.interactionFinished(req, res, { consent: details.grantId ? {} : { grantId } },
    { mergeWithLastSubmission: true });
}

async function answerMe(provider, req, res) {
  const match = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
  const token = match ? await provider.AccessToken.find(match[1]) : undefined;
  if (!token) {
    answerJson(res, 401, { error: 'invalid_token' });
    return;
  }
  answerJson(res, 200, { sub: token.accountId, email: ACCOUNT.email, display_name: ACCOUNT.name });
}

async function main() {
  const { ca, cert, key } = makeCertificates(args.workdir, args.host);
  let handler = null;
  const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) },
    (req, res) => handler(req, res));
  await new Promise((resolve) => { server.listen(0, '127.0.0.1', resolve); });
  const { port } = server.address();
  const provider = buildProvider(`https://${args.host}:${port}/oauth`);
  provider.on('server_error', (_ctx, error) => process.stderr.write(`provider error: ${error.stack}\n`));
  provider.use(async (ctx, next) => {
    await next();
    if (ctx.oidc?.route === 'token') {
      logRequest({ kind: 'token', grant_type: ctx.oidc.params.grant_type ?? null,
        code_verifier: ctx.oidc.params.code_verifier ?? null, status: ctx.status });
    }
  });
  const callback = provider.callback();

  handler = async (req, res) => {
    try {
      const url = new URL(req.url, `https://${args.host}`);
      if (url.pathname === '/oauth' || url.pathname.startsWith('/oauth/')) {
        // Mounted the way a web framework mounts it: the provider sees the path
        // below "/oauth" and finds its mount point in originalUrl.
        req.originalUrl = req.url;
        req.url = req.url.slice('/oauth'.length) || '/';
        callback(req, res);
      } else if (url.pathname.startsWith('/interaction/')) {
        await completeInteraction(provider, req, res);
      } else if (url.pathname === '/api/v1/me/') {
        await answerMe(provider, req, res);
      } else {
        answerJson(res, 404, { error: 'not_found' });
      }
    } catch (error) {
      process.stderr.write(`peer error: ${error.stack}\n`);
      if (!res.headersSent) answerJson(res, 500, { error: 'server_error' });
    }
  };

  process.stdout.write(`${JSON.stringify({ status: 'ready', port, ca_file: ca })}\n`);
  process.stdin.on('end', () => {
    server.close();
    process.exit(0);
  });
  process.stdin.resume();
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
