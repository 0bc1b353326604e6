-- Loaded on the school's group service (a MUC component). Applies what the
-- school server hands over in its provisioning file (accounts, family groups
-- with their members, buddy lists), then deletes the file and leaves
-- "<file>.done" (accounts listed under "removed" are deleted); answers a member's question "which groups am I in?".
local json = require "util.json";
local lfs = require "lfs";
local jid_bare = require "util.jid".bare;
local jid_split = require "util.jid".split;
local usermanager = require "core.usermanager";
local rostermanager = require "core.rostermanager";
local st = require "util.stanza";

local muc = module:depends("muc");
local provision_file = module:get_option_string("orbit_provision_file");
local user_host = module.host:gsub("^[^.]+%.", "");
local xmlns_groups = "urn:orbitcampus:im:groups";

local function apply_accounts(accounts)
	for _, account in ipairs(accounts or {}) do
		if usermanager.user_exists(account.name, user_host) then
			-- Only a changed password is set: setting one ends the account's
			-- sessions, and each run would sign everyone out.
			if not usermanager.test_password(account.name, user_host, account.password) then
				usermanager.set_password(account.name, account.password, user_host);
			end
		else
			usermanager.create_user(account.name, account.password, user_host);
		end
	end
end

local function remove_accounts(names)
	for _, name in ipairs(names or {}) do
		if usermanager.user_exists(name, user_host) then
			usermanager.delete_user(name, user_host);
		end
	end
end

-- Each listed account's buddies are the school's links: entries this
-- provisioning made and no longer lists go (a parent unlinked from a pupil),
-- and every change reaches the account's signed-in clients as a roster push.
-- Entries the account made itself are left alone.
local function apply_rosters(rosters)
	for owner, contacts in pairs(rosters or {}) do
		local roster = usermanager.user_exists(owner, user_host) and rostermanager.load_roster(owner, user_host);
		if roster then
			local wanted, changed = {}, {};
			for _, contact in ipairs(contacts) do
				local contact_jid = contact .. "@" .. user_host;
				wanted[contact_jid] = true;
				local item = roster[contact_jid];
				if not item then
					roster[contact_jid] = { subscription = "both", groups = {}, provisioned = true };
					changed[#changed + 1] = contact_jid;
				elseif not item.provisioned then
					item.provisioned = true; -- listed by the school: its to keep or remove from now on
				end
			end
			for contact_jid, item in pairs(roster) do
				if contact_jid and type(item) == "table" and item.provisioned and not wanted[contact_jid] then
					roster[contact_jid] = nil;
					changed[#changed + 1] = contact_jid;
				end
			end
			rostermanager.save_roster(owner, user_host, roster);
			for _, contact_jid in ipairs(changed) do
				rostermanager.roster_push(owner, user_host, contact_jid);
			end
		end
	end
end

-- Every family group belongs to the school's provisioning, which speaks for
-- the group service itself: no account can ever be its owner or admin, so no
-- member can change a room's settings, its members or its existence. Each run
-- puts every affiliation back to what the school's records say.
local provisioning_identity = module.host;

local function set_if_changed(room, jid, affiliation, data)
	local current = room:get_affiliation(jid);
	local current_nick = room:get_affiliation_data(jid, "reserved_nickname");
	local wanted_nick = data and data.reserved_nickname;
	if current == affiliation and current_nick == wanted_nick then return; end
	room:set_affiliation(true, jid, affiliation, nil, data);
end

local function apply_groups(groups)
	for _, group in ipairs(groups or {}) do
		if type(group.id) == "string" and group.id:match("^[%w_-]+$") then
			local room_jid = group.id .. "@" .. module.host;
			local room = muc.get_room_from_jid(room_jid) or muc.create_room(room_jid);
			if room then
				room:set_persistent(true);
				room:set_members_only(true);
				room:set_allow_member_invites(false);
				room:set_changesubject(false);
				room:set_whois("anyone");
				room:set_public(false);
				room:set_password(nil);
				if type(group.name) == "string" then room:set_name(group.name); end
				local wanted = {};
				for _, member in ipairs(group.members or {}) do
					if type(member) == "string" and member:match("^[%w_.-]+$") then
						wanted[member .. "@" .. user_host] = member;
					end
				end
				-- Whatever anyone was given by hand (owner, admin, member, outcast) goes first.
				local stale = {};
				for jid, affiliation in room:each_affiliation() do
					if jid ~= provisioning_identity and not (affiliation == "member" and wanted[jid]) then
						stale[#stale + 1] = jid;
					end
				end
				for _, jid in ipairs(stale) do
					if not wanted[jid] then room:set_affiliation(true, jid, "none"); end
				end
				set_if_changed(room, provisioning_identity, "owner", nil);
				for member_jid, nick in pairs(wanted) do
					-- The reserved nickname is the account name: nobody else may speak under it.
					set_if_changed(room, member_jid, "member", { reserved_nickname = nick });
				end
				room:save(true);
			end
		end
	end
end

-- Open rooms of live lessons: anyone signed in may join; the server tells
-- every occupant who the others really are.
local function apply_chatrooms(rooms)
	for _, entry in ipairs(rooms or {}) do
		if type(entry.id) == "string" and entry.id:match("^[%w_-]+$") then
			local room_jid = entry.id .. "@" .. module.host;
			local room = muc.get_room_from_jid(room_jid) or muc.create_room(room_jid);
			if room then
				room:set_persistent(true);
				room:set_members_only(false);
				room:set_whois("anyone");
				room:set_public(false);
				if type(entry.name) == "string" then room:set_name(entry.name); end
				room:save(true);
			end
		end
	end
end

local function apply_file()
	if not provision_file or not lfs.attributes(provision_file) then return; end
	local handle = io.open(provision_file, "r");
	if not handle then return; end
	local text = handle:read("*a");
	handle:close();
	local data = json.decode(text);
	os.remove(provision_file);
	if type(data) ~= "table" then
		module:log("warn", "Unreadable provisioning file");
		return;
	end
	apply_accounts(data.accounts);
	remove_accounts(data.removed);
	apply_rosters(data.rosters);
	apply_groups(data.groups);
	apply_chatrooms(data.chatrooms);
	local done = io.open(provision_file .. ".done", "w");
	if done then done:write(tostring(data.serial or "")); done:close(); end
end

local uuid = require "util.uuid".generate;
local user_context = module:context(user_host);

-- The school emulator's admin side drops each message to send as a demo user
-- into a file of its own in "outbox/" beside the provisioning file,
-- {"from","to","text","group"}, renamed into place whole as "<order>.json".
local outbox_folder = provision_file and provision_file:gsub("provision%.json$", "outbox");

-- What the room sends to the demo user's resource reaches no session: it is
-- dropped here, where a bounced error would have the room put the user out.
local demo_resource_prefix = "orbit-demo-";
local function to_demo_resource(event)
	local _, _, resource = jid_split(event.stanza.attr.to);
	if resource and resource:sub(1, #demo_resource_prefix) == demo_resource_prefix then
		return true;
	end
end
-- Hooked on first use: the accounts' host may come up after this component,
-- and a hook made before it would land nowhere.
local demo_hooks_made = false;
local function hook_demo_resources()
	if demo_hooks_made then return; end
	demo_hooks_made = true;
	user_context:hook("message/full", to_demo_resource, 1000);
	user_context:hook("presence/full", to_demo_resource, 1000);
end

-- The demo user joins the room from a resource of its own, says the line and
-- leaves, as a client would: the room then names the account behind the nick
-- to everyone in it and in its archive, which is how members tell who spoke.
local function say_in_room(room, account, text)
	hook_demo_resources();
	local resource = demo_resource_prefix .. uuid();
	local real = account .. "@" .. user_host .. "/" .. resource;
	local nick = room.jid .. "/" .. account;
	-- Errors would go back to the demo user's session, which has none: the
	-- last is kept to tell why a line was not said.
	local refusal;
	local origin = { type = "c2s", host = user_host, username = account, resource = resource, full_jid = real,
		send = function (reply) refusal = reply; return true; end };
	room:handle_presence_to_occupant(origin, st.presence({ from = real, to = nick })
		:tag("x", { xmlns = "http://jabber.org/protocol/muc" }):tag("history", { maxstanzas = "0" }):up():up());
	if room:get_occupant_jid(real) ~= nick then
		return false, refusal and tostring(refusal) or "left at once";
	end
	room:handle_groupchat_to_room(origin, st.message({ from = real, to = room.jid, type = "groupchat", id = uuid() })
		:tag("body"):text(text):up());
	room:handle_presence_to_occupant(origin, st.presence({ from = real, to = nick, type = "unavailable" }));
	return true;
end

local function say_line(item)
	if type(item) ~= "table" or type(item.from) ~= "string" or type(item.to) ~= "string"
		or type(item.text) ~= "string" then
		return;
	end
	if item.group then
		local room = muc.get_room_from_jid(item.to .. "@" .. module.host);
		local said, why = false, "no such room";
		if room then said, why = say_in_room(room, item.from, item.text); end
		if not said then
			module:log("warn", "The demo line of %s into %s was not delivered: %s", item.from, item.to, why);
		end
	else
		user_context:send(st.message({ from = item.from .. "@" .. user_host, to = item.to .. "@" .. user_host,
			type = "chat", id = uuid() }):tag("body"):text(item.text):up());
	end
end

-- Each file is said once: it goes before its line is said, and one that
-- cannot go is left unsaid rather than said again on the next round.
local function send_outbox()
	if not outbox_folder or lfs.attributes(outbox_folder, "mode") ~= "directory" then return; end
	local names = {};
	for name in lfs.dir(outbox_folder) do
		if name:match("^[%w-]+%.json$") then names[#names + 1] = name; end
	end
	table.sort(names);
	for _, name in ipairs(names) do
		local path = outbox_folder .. "/" .. name;
		local handle = io.open(path, "r");
		if handle then
			local text = handle:read("*a");
			handle:close();
			if os.remove(path) then
				local ok, err = pcall(say_line, json.decode(text));
				if not ok then module:log("error", "A demo line failed: %s", err); end
			else
				module:log("error", "The demo line %s cannot be taken from the outbox", name);
			end
		end
	end
end

module:add_timer(0.2, function ()
	pcall(send_outbox);
	local ok, err = pcall(apply_file);
	if not ok then module:log("error", "Provisioning failed: %s", err); end
	return 0.2;
end);

-- <iq type="get" to="conference.host"><query xmlns="urn:orbitcampus:im:groups"/></iq>
module:hook("iq-get/host/" .. xmlns_groups .. ":query", function (event)
	local origin, stanza = event.origin, event.stanza;
	local actor = jid_bare(stanza.attr.from);
	local reply = st.reply(stanza):tag("query", { xmlns = xmlns_groups });
	for room in muc.all_rooms() do
		local affiliation = room:get_affiliation(actor);
		if affiliation == "owner" or affiliation == "admin" or affiliation == "member" then
			local node = jid_split(room.jid);
			reply:tag("group", { id = node, name = room:get_name(), affiliation = affiliation }):up();
		end
	end
	origin.send(reply);
	return true;
end);

-- In every room, a family group or a lesson's, an occupant's nick is their own
-- account name: nobody speaks under another's, and a line's nick says who said it.
local function refuse_foreign_nick(event, occupant)
	local _, _, nick = jid_split(occupant.nick);
	local account = jid_split(event.stanza.attr.from);
	if nick ~= account then
		event.origin.send(st.error_reply(event.stanza, "cancel", "not-acceptable",
			"The nickname must be your account name", event.room.jid));
		return true;
	end
end
module:hook("muc-occupant-pre-join", function (event)
	return refuse_foreign_nick(event, event.occupant);
end, 5);
module:hook("muc-occupant-pre-change", function (event)
	return refuse_foreign_nick(event, event.dest_occupant);
end, 5);
